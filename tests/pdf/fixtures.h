// Small PDF files made in memory for the reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdftest {

// A file of the given objects (numbered from 1) with a correct
// cross-reference table and a trailer whose Root is object 1 plus `extra`.
std::string build(const std::vector<std::string>& objects, const std::string& extra = "");

// A one-page document whose page has `content` as its content stream and
// `resources` as its resource dictionary text; `more` adds objects from 5.
std::string one_page(const std::string& content, const std::string& resources = "<<>>",
                     const std::vector<std::string>& more = {}, const std::string& media = "[0 0 200 100]");

// zlib compression of `data`.
std::string deflate(const std::string& data);

std::vector<uint8_t> bytes(const std::string& s);

// Runs a shell command; its exit status (-1 when it could not run).
int run(const std::string& command);
bool have_program(const std::string& name);

}  // namespace pdftest
