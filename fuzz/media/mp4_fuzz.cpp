// The fragmented-MP4 parser on arbitrary bytes in arbitrary pieces.
#include "media/mp4_parser.h"
#include "parser_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  media::mse::Mp4Parser parser;
  feed_parser(parser, data, size);
  return 0;
}
