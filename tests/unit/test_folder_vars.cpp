// Expanding environment variables in the start-up folder: the limits of the
// result (what the folder field holds), %% and lone percent signs, and a
// failure that leaves the folder as it was.
#include <gtest/gtest.h>

#include <string>

#include "archive/extract_state.h"
#include "platform/headless/headless_control.h"
#include "startup/folder_vars.h"

namespace {

struct Expansion {
  int result;
  std::string folder;  // after the call
  std::string name;    // the variable named by a failure
};

Expansion Expand(const std::string& folder) {
  char buffer[PATH_BUFFER_SIZE] = {};
  char name[PATH_BUFFER_SIZE] = {};
  folder.copy(buffer, sizeof buffer - 1);
  int result = ExpandFolderVariables(buffer, name);
  return {result, buffer, result == FOLDER_UNSET_VARIABLE ? name : ""};
}

TEST(FolderVariables, ExpandsWithinTheFieldsLimit) {
  HeadlessReset();
  HeadlessSetEnv("ACME", "C:\\Acme");
  HeadlessSetEnv("HALF", std::string(130, 'h').c_str());
  HeadlessSetEnv("UNSETVAR", nullptr);
  const std::string fits(EXPANDED_FOLDER_MAX - 2, 'x');  // "%HALF%" twice is 260
  struct Case {
    std::string folder;
    int result;
    std::string expanded;  // for FOLDER_EXPANDED; else the folder stays
  } cases[] = {
      {"%ACME%\\Tools", FOLDER_EXPANDED, "C:\\Acme\\Tools"},
      {"%acme%%ACME%", FOLDER_EXPANDED, "C:\\AcmeC:\\Acme"},
      {"C:\\100%%", FOLDER_EXPANDED, "C:\\100%"},
      {"C:\\50%off", FOLDER_EXPANDED, "C:\\50%off"},
      {"%%ACME%%", FOLDER_EXPANDED, "%ACME%"},
      {"%HALF%%HALF%", FOLDER_EXPANDED, std::string(260, 'h')},
      {"%HALF%%HALF%x", FOLDER_TOO_LONG, ""},
      {"x%HALF%%HALF%", FOLDER_TOO_LONG, ""},
      {fits + "%%", FOLDER_EXPANDED, fits + "%"},
      {fits + "ab", FOLDER_EXPANDED, fits + "ab"},
      {fits + "abc", FOLDER_TOO_LONG, ""},
      {"C:\\%UNSETVAR%\\x", FOLDER_UNSET_VARIABLE, ""},
      {"%ACME%\\%UnsetVar%", FOLDER_UNSET_VARIABLE, ""},
  };
  for (const Case& c : cases) {
    Expansion got = Expand(c.folder);
    EXPECT_EQ(got.result, c.result) << c.folder;
    EXPECT_EQ(got.folder, c.result == FOLDER_EXPANDED ? c.expanded : c.folder) << c.folder;
    if (c.result == FOLDER_UNSET_VARIABLE) {
      EXPECT_EQ(got.name, c.folder.find("Unset") != std::string::npos ? "UnsetVar" : "UNSETVAR");
    }
  }
}

}  // namespace
