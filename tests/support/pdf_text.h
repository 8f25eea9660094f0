#pragma once
// Documents read back as a reader sees them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>

namespace verandel::testing {

// What a program prints on its standard output; fails the test when it
// cannot run or ends badly.
inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return out;
}

// The pages' text as a reader copies it, line by line, every run of spaces
// (the layout's columns, the no-break spaces of amounts) as one space.
inline std::string pdf_text(const std::string& path) {
  const std::string text = output_of("pdftotext -layout -enc UTF-8 '" + path + "' -");
  return std::regex_replace(text, std::regex(" +"), " ");
}

}  // namespace verandel::testing
