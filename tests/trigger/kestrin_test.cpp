// The trigger's logic: the profile field, the uploader's arguments, and
// what the trigger does with the association it finds.
#include "trigger/kestrin.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "association_fixture.h"

namespace {

using Args = std::vector<std::string>;

std::string Field(const std::string& path) { return path + std::string(ProfileFieldSize - path.size(), ' '); }

TEST(KestrinProfileField, Trimming) {
  struct Case {
    const char* what;
    std::string field;
    std::string trimmed;
  };
  const std::string full(ProfileFieldSize, 'p');
  const Case cases[] = {
      {"never filled in", Field("[Profile]"), "[Profile]"},
      {"path padded with blanks", Field("/home/ann/Sites/Site.j4m"), "/home/ann/Sites/Site.j4m"},
      {"blanks only", std::string(ProfileFieldSize, ' '), ""},
      {"blanks inside stay", Field("/home/ann/My Sites/a b.j4m"), "/home/ann/My Sites/a b.j4m"},
      {"exactly 200 characters", full, full},
      {"control characters and zero bytes at both ends",
       std::string("\t\r\n ") + "/s.j4m" + std::string("\0\x1f\x7f", 3).substr(0, 2) + "  ", "/s.j4m"},
      {"code 127 and UTF-8 are not trimmed", Field("\x7f/s\xc3\xa9.j4m\xc3\xa9"), "\x7f/s\xc3\xa9.j4m\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TrimProfileField(c.field), c.trimmed);
  }
}

TEST(KestrinArgLine, ProfileThenEveryArgumentUnchanged) {
  struct Case {
    const char* what;
    std::string field;
    Args args;
    Args line;
  };
  const Case cases[] = {
      {"profile and two files", Field("/srv/Sites/Site.j4m"), {"/home/ann/My files/a.txt", "/home/ann/b.txt"},
       {"/srv/Sites/Site.j4m", "/home/ann/My files/a.txt", "/home/ann/b.txt"}},
      {"field never filled in", Field("[Profile]"), {"/a"}, {"[Profile]", "/a"}},
      {"field of blanks only gives an empty element", std::string(ProfileFieldSize, ' '), {"/a"}, {"", "/a"}},
      {"blanks in the profile path", Field("/srv/My Sites/a b.j4m"), {"/a"}, {"/srv/My Sites/a b.j4m", "/a"}},
      {"double quotes inside names", Field("/srv/\"q\".j4m"), {"/h/say \"hi\".txt", "\"", "a\"b\"\""},
       {"/srv/\"q\".j4m", "/h/say \"hi\".txt", "\"", "a\"b\"\""}},
      {"backslashes and a trailing backslash", Field("/srv/s.j4m"), {"/h/a\\b", "/h/dir\\", "\\\""},
       {"/srv/s.j4m", "/h/a\\b", "/h/dir\\", "\\\""}},
      {"UTF-8 names", Field("/srv/\xc3\xa9t\xc3\xa9.j4m"), {"/h/\xe6\x97\xa5\xe6\x9c\xac.txt", "/h/\xf0\x9f\x93\x81 f"},
       {"/srv/\xc3\xa9t\xc3\xa9.j4m", "/h/\xe6\x97\xa5\xe6\x9c\xac.txt", "/h/\xf0\x9f\x93\x81 f"}},
      {"shell characters are text", Field("/s.j4m"), {"$(touch x)", "a;b", "`c`", "*", "~", "|&><"},
       {"/s.j4m", "$(touch x)", "a;b", "`c`", "*", "~", "|&><"}},
      {"empty argument and leading or trailing blanks kept", Field("/s.j4m"), {"", " a ", "\t"},
       {"/s.j4m", "", " a ", "\t"}},
      {"names longer than any buffer", Field("/s.j4m"), {"/" + std::string(5000, 'n')},
       {"/s.j4m", "/" + std::string(5000, 'n')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ArgLine(c.field, c.args), c.line);
  }
}

TEST(KestrinArgLine, ManyFilesInOrder) {
  Args args;
  for (int i = 0; i < 500; ++i) args.push_back("/h/file " + std::to_string(i));
  Args line = ArgLine(Field("/s.j4m"), args);
  ASSERT_EQ(line.size(), 501u);
  EXPECT_EQ(line.front(), "/s.j4m");
  EXPECT_TRUE(std::equal(args.begin(), args.end(), line.begin() + 1));
}

// The trigger run with a starter that only writes down what it was asked.
class KestrinRunTest : public AssociationFixture {
 protected:
  struct Call {
    std::string program;
    Args arguments;
  };

  int Run(const Args& args, bool startSucceeds = true) {
    errors_.str("");
    return RunTrigger(Field("/srv/Sites/Site.j4m"), args,
                      [&](const std::string& program, const Args& arguments) {
                        calls_.push_back({program, arguments});
                        plat::ProgramStart r;
                        r.Started = startSucceeds;
                        if (!startSucceeds) {
                          r.Error = 2;
                          r.Message = "Cannot start \"" + program + "\": No such file or directory";
                        }
                        return r;
                      },
                      errors_);
  }

  std::vector<Call> calls_;
  std::ostringstream errors_;
};

TEST_F(KestrinRunTest, NoArgumentsReadsAndStartsNothing) {
  RegisterProfileType("/i.png,0", "/usr/bin/Ferrimo");
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(KeyExists("\\.unread")) << "sanity";
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(KestrinRunTest, NoArgumentsCreatesNoKey) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_FALSE(KeyExists("\\.j4m"));
}

TEST_F(KestrinRunTest, StartsTheRegisteredProgramWithoutItsParameters) {
  RegisterProfileType("/i.png,0", "\"/opt/Harbor Line/Ferrimo\" \"%1\" --flag");
  EXPECT_EQ(Run({"/h/a b.txt", "/h/c.txt"}), 0);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].program, "/opt/Harbor Line/Ferrimo");
  EXPECT_EQ(calls_[0].arguments, (Args{"/srv/Sites/Site.j4m", "/h/a b.txt", "/h/c.txt"}));
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(KestrinRunTest, IncompleteAssociationEndsQuietly) {
  struct Case {
    const char* what;
    std::optional<std::string> icon;
    std::optional<std::string> command;
    bool registered;
  };
  const Case cases[] = {
      {"not registered", std::nullopt, std::nullopt, false},
      {"missing DefaultIcon", std::nullopt, "/usr/bin/Ferrimo", true},
      {"DefaultIcon without index", "/i.png", "/usr/bin/Ferrimo", true},
      {"missing open command", "/i.png,0", std::nullopt, true},
      {"command of one unclosed quote", "/i.png,0", "\"/usr/bin/Ferrimo", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    calls_.clear();
    if (c.registered) RegisterProfileType(c.icon, c.command);
    EXPECT_EQ(Run({"/h/a.txt"}), 0);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(errors_.str(), "");
  }
}

TEST_F(KestrinRunTest, FailedStartIsReported) {
  RegisterProfileType("/i.png,0", "/usr/bin/Ferrimo %1");
  EXPECT_EQ(Run({"/h/a.txt"}, false), 1);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(errors_.str(), "Kestrin: Cannot start \"/usr/bin/Ferrimo\": No such file or directory\n");
}

}  // namespace
