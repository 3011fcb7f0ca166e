/*
 * Makes the small PDFs and byte buffers the tests read, and runs outside programs for them.
 * one_page assembles a fixed set of objects and passes them to build, which numbers them and
 * writes a matching table; have_program relies on run.
 */
#include "fixtures.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace pdftest {

// Object i of the list becomes number i + 1, and the trailer always names object 1 as /Root, so
// the catalog must come first.
std::string build(const std::vector<std::string>& objects, const std::string& extra) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // The count is one more than the objects because entry 0 heads the free list.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + extra + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string one_page(const std::string& content, const std::string& resources, const std::vector<std::string>& more,
                     const std::string& media) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox " + media + " /Resources " + resources + " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  // Extra objects are numbered from 5.
  objs.insert(objs.end(), more.begin(), more.end());
  return build(objs);
}

std::string deflate(const std::string& data) {
  // compressBound gives the worst-case size; compress2 then sets n to the real one.
  uLongf n = compressBound(uLong(data.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 9);
  out.resize(n);
  return out;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

int run(const std::string& command) {
  int status = std::system(command.c_str());
  return status == -1 ? -1 : WEXITSTATUS(status);
}

bool have_program(const std::string& name) { return run("command -v " + name + " >/dev/null 2>&1") == 0; }

}  // namespace pdftest
