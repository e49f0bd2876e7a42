// The real settings store on a real Tarvel.ini in a temporary folder.
#include "devices/ini_file_store.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "core/failure.h"
#include "file_contents.h"
#include "support/failure_matchers.h"
#include "support/scoped_variable.h"
#include "support/temp_config.h"

namespace tarvel {
namespace {

using testing::contents_of;
using testing::TempConfig;
namespace fs = std::filesystem;

// A later run: a store of its own on a copy of what is on disk now, which
// shares nothing with the store that wrote it.
struct DiskView {
  TempConfig elsewhere;
  std::unique_ptr<IniFileStore> store;
  explicit DiskView(const TempConfig& original) {
    elsewhere.write_file(original.read_file());
    store = std::make_unique<IniFileStore>(elsewhere.settings_path());
  }
};

// ---- Values come back exactly as written ---------------------------------

struct AwkwardValue {
  const char* name;
  std::string text;
};

void PrintTo(const AwkwardValue& value, std::ostream* os) { *os << value.name; }

class StoreRoundTrip : public ::testing::TestWithParam<AwkwardValue> {};

TEST_P(StoreRoundTrip, ValueComesBackExactlyInThisRunAndTheNext) {
  TempConfig config;
  const std::string value = GetParam().text;
  {
    IniFileStore store(config.settings_path());
    store.save_setting("Startup", "MilliOffset", value);
    EXPECT_EQ(store.get_setting("Startup", "MilliOffset", "0"), value);
  }
  DiskView later(config);
  EXPECT_EQ(later.store->get_setting("Startup", "MilliOffset", "0"), value);
  EXPECT_FALSE(later.store->startup_notice().has_value());
}

const AwkwardValue kAwkwardValues[] = {
    AwkwardValue{"empty", ""}, AwkwardValue{"leading_blank", " 400"}, AwkwardValue{"trailing_blank", "18 "},
    AwkwardValue{"minus", "-400"}, AwkwardValue{"at_sign", "@5"}, AwkwardValue{"variant_marker", "@Variant(abc)"},
    AwkwardValue{"invalid_marker", "@Invalid()"}, AwkwardValue{"double_at", "@@x"}, AwkwardValue{"comma", "1,5"},
    AwkwardValue{"comma_blanks", "a, b ,c"}, AwkwardValue{"quotes", "\"18\""}, AwkwardValue{"backslash", "c:\\x\\"},
    AwkwardValue{"semicolon", "1;2"}, AwkwardValue{"equals", "a=b"}, AwkwardValue{"hash", "#7"},
    AwkwardValue{"bracket", "[Ports]"}, AwkwardValue{"tab", "1\t2"}, AwkwardValue{"newline", "1\n[Ports]\nCom1=/x"},
    AwkwardValue{"non_ascii", "18 f\xc3\xbc\xc3\x9f"},
    // A box's text holds one byte a character, as typed in Latin-1.
    AwkwardValue{"latin1_byte", "18\xe9"}, AwkwardValue{"high_bytes", "\x80\xff"},
    AwkwardValue{"control_then_digit",
                 "\x01"
                 "1a"},
    AwkwardValue{"delete", "x\x7fy"},
    AwkwardValue{"nul", std::string("a\0"
                                    "1b",
                                    4)}};

const auto kAwkwardName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(AwkwardTexts, StoreRoundTrip, ::testing::ValuesIn(kAwkwardValues), kAwkwardName);

// QSettings defines the form of the file: older versions of Tarvel wrote it
// with QSettings, and may read it again. Each value is written byte for byte
// as QSettings writes it.
class StoreWritesAsQSettings : public ::testing::TestWithParam<AwkwardValue> {};

TEST_P(StoreWritesAsQSettings, SameBytesForTheSameValue) {
  TempConfig ours;
  TempConfig theirs;
  const std::string value = GetParam().text;
  IniFileStore(ours.settings_path()).save_setting("Startup", "MilliOffset", value);
  {
    theirs.write_file("");
    QSettings qt(QString::fromStdString(theirs.settings_path()), QSettings::IniFormat);
    qt.setValue("Startup/MilliOffset", QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())));
  }
  EXPECT_EQ(ours.read_file(), theirs.read_file());
}

INSTANTIATE_TEST_SUITE_P(AwkwardTexts, StoreWritesAsQSettings, ::testing::ValuesIn(kAwkwardValues), kAwkwardName);

// ... and each value that a user or QSettings may have put in the file reads
// as QSettings reads it.
class StoreReadsAsQSettings : public ::testing::TestWithParam<AwkwardValue> {};

TEST_P(StoreReadsAsQSettings, SameTextForTheSameLine) {
  TempConfig config;
  config.write_file(std::string("[Ports]\nCom3=") + GetParam().text + "\n");
  QSettings qt(QString::fromStdString(config.settings_path()), QSettings::IniFormat);
  const QVariant value = qt.value("Ports/Com3");
  const QString text =
      value.metaType().id() == QMetaType::QStringList ? value.toStringList().join(",") : value.toString();
  EXPECT_EQ(IniFileStore(config.settings_path()).device_for_port(3), text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StoreReadsAsQSettings,
    ::testing::Values(AwkwardValue{"plain", "/dev/ttyUSB0"}, AwkwardValue{"blanks", "  /dev/ttyUSB0  "},
                      AwkwardValue{"comment_after", "/dev/ttyUSB0 ; FTDI"},
                      AwkwardValue{"quoted", "\" /dev/x;y \" ; z"}, AwkwardValue{"escapes", "a\\tb\\\\c\\\"d\\?"},
                      AwkwardValue{"hex_octal", "\\x41\\101\\x263a"}, AwkwardValue{"list", "a, b ,c"},
                      AwkwardValue{"quoted_list", "\"a\" , \" b\",c "}, AwkwardValue{"doubled_at", "@@5"},
                      AwkwardValue{"string_marker", "@String(x)"}, AwkwardValue{"bytes_marker", "@ByteArray(abc)"},
                      AwkwardValue{"two_lines", "\"a\nb\""}, AwkwardValue{"continued", "ab\\\ncd"},
                      AwkwardValue{"backslash_at_end", "ab\\"}, AwkwardValue{"escaped_blank_at_end", "ab\\ "},
                      AwkwardValue{"utf8", "/dev/\xc3\xbc"}, AwkwardValue{"empty", ""}),
    kAwkwardName);

TEST(SettingsStore, DefaultOnlyWhenTheKeyWasNeverWritten) {
  TempConfig config;
  IniFileStore store(config.settings_path());
  EXPECT_EQ(store.get_setting("Startup", "CableFeet", "18"), "18");
  store.save_setting("Startup", "CableFeet", "");
  EXPECT_EQ(store.get_setting("Startup", "CableFeet", "18"), "");
  EXPECT_EQ(store.get_setting("Startup", "TZ", "24"), "24");
}

TEST(SettingsStore, LastWriteWinsAndEveryKeyKeepsItsOwnValue) {
  TempConfig config;
  {
    IniFileStore store(config.settings_path());
    store.save_setting("Startup", "UpdatePeriod", "2");
    store.save_setting("Startup", "UpdatePeriod", "25");
    store.save_setting("Startup", "Min0", "5");
    store.save_setting("Startup", "Sec0", "30");
  }
  DiskView later(config);
  EXPECT_EQ(later.store->get_setting("Startup", "UpdatePeriod", "10"), "25");
  EXPECT_EQ(later.store->get_setting("Startup", "Min0", "0"), "5");
  EXPECT_EQ(later.store->get_setting("Startup", "Sec0", "0"), "30");
}

TEST(SettingsStore, WritesSectionStartupOfTheIniFileCreatingItsFolder) {
  TempConfig config;
  IniFileStore store(config.settings_path());
  store.save_setting("Startup", "Qorcomm", "3");
  EXPECT_EQ(config.read_file(), "[Startup]\nQorcomm=3\n");
}

using testing::ScopedVariable;

TEST(SettingsStore, DefaultPathFollowsXdgConfigHomeThenHome) {
  {
    ScopedVariable xdg("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(default_settings_path(), "/somewhere/config/Tarvel/Tarvel.ini");
  }
  ScopedVariable home("HOME", "/home/user");
  for (const char* not_absolute : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    ScopedVariable xdg("XDG_CONFIG_HOME", not_absolute);
    EXPECT_EQ(default_settings_path(), "/home/user/.config/Tarvel/Tarvel.ini");
  }
  ScopedVariable xdg("XDG_CONFIG_HOME", nullptr);
  ScopedVariable no_home("HOME", nullptr);
  EXPECT_EQ(default_settings_path(), std::string(::getpwuid(::getuid())->pw_dir) + "/.config/Tarvel/Tarvel.ini");
}

// ---- [Ports]: read, never written ---------------------------------------

// The startup saves every setting it restores: from the second start on the
// file holds each value already, and nothing is written or flushed.
TEST(SettingsStore, ASaveOfTheValueTheFileHoldsWritesNothing) {
  TempConfig config;
  config.write_file("[Startup]\nTZ=5\nCableFeet=18\xc3\xa9\n");
  struct stat before {};
  ASSERT_EQ(::stat(config.settings_path().c_str(), &before), 0);
  IniFileStore store(config.settings_path());
  store.save_setting("Startup", "TZ", "5");
  store.save_setting("Startup", "CableFeet", "18\xe9");
  struct stat after {};
  ASSERT_EQ(::stat(config.settings_path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  // Another program changed it meanwhile: the same save writes the value again.
  config.write_file("[Startup]\nTZ=6\nCableFeet=18\xc3\xa9\n");
  store.save_setting("Startup", "TZ", "5");
  EXPECT_EQ(config.read_file(), "[Startup]\nTZ=5\nCableFeet=18\xc3\xa9\n");
}

TEST(SettingsStore, PortsMapComNumbersAndSurviveWrites) {
  TempConfig config;
  config.write_file("[Ports]\nCom3=/dev/ttyUSB0\n\n[Startup]\nQorcomm=3\n");
  IniFileStore store(config.settings_path());
  EXPECT_EQ(store.device_for_port(3), "/dev/ttyUSB0");
  EXPECT_EQ(store.device_for_port(1), "/dev/ttyS0");
  EXPECT_EQ(store.device_for_port(24), "/dev/ttyS23");
  store.save_setting("Startup", "Qorcomm", "1");
  DiskView later(config);
  EXPECT_EQ(later.store->device_for_port(3), "/dev/ttyUSB0");
  EXPECT_EQ(later.store->get_setting("Startup", "Qorcomm", "1"), "1");
}

// The settings folder removed while Tarvel runs (a clean-up, a profile
// reset): the next save writes all that Tarvel runs on, not only its key.
TEST(SettingsStore, AFileGoneWhileRunningIsWrittenAnewWithEverySetting) {
  TempConfig config;
  const std::string before =
      "[Ports]\nCom3=/dev/ttyUSB0\n\n[Startup]\nQorcomm=3\nTZ=26\n\n[TimeService]\nNtpShmUnit=2\n";
  config.write_file(before);
  IniFileStore store(config.settings_path());
  fs::remove_all(fs::path(config.settings_path()).parent_path());

  store.save_setting("Startup", "UtcMode", "0");
  DiskView later(config);
  EXPECT_EQ(later.store->device_for_port(3), "/dev/ttyUSB0");
  EXPECT_EQ(later.store->get_setting("Startup", "Qorcomm", "1"), "3");
  EXPECT_EQ(later.store->get_setting("Startup", "TZ", "24"), "26");
  EXPECT_EQ(later.store->get_setting("TimeService", "NtpShmUnit", ""), "2");
  EXPECT_EQ(later.store->get_setting("Startup", "UtcMode", "1"), "0");
}

// ---- A file that cannot be read as a whole is copied aside first ---------

struct BrokenFile {
  const char* name;
  const char* contents;
  const char* says;  // part of the notice
};

void PrintTo(const BrokenFile& file, std::ostream* os) { *os << file.name; }

class UnreadableFile : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(UnreadableFile, IsCopiedAsideTheUserIsToldWhereAndTheStoreGoesOn) {
  TempConfig config;
  const std::string original = GetParam().contents;
  config.write_file(original);
  IniFileStore store(config.settings_path());

  ASSERT_TRUE(store.unreadable_copy().has_value());
  const std::string copy = *store.unreadable_copy();
  EXPECT_EQ(fs::path(copy).parent_path(), fs::path(config.settings_path()).parent_path());
  EXPECT_EQ(contents_of(copy), original);
  ASSERT_TRUE(store.startup_notice().has_value());
  EXPECT_NE(store.startup_notice()->find(copy), std::string::npos) << *store.startup_notice();
  EXPECT_NE(store.startup_notice()->find(config.settings_path()), std::string::npos);
  EXPECT_NE(store.startup_notice()->find(GetParam().says), std::string::npos) << *store.startup_notice();

  // What could be read is there, and the store writes again.
  EXPECT_EQ(store.get_setting("Startup", "TZ", "24"), "26");
  store.save_setting("Startup", "Enabled", "0");
  DiskView later(config);
  EXPECT_FALSE(later.store->startup_notice().has_value()) << *later.store->startup_notice();
  EXPECT_EQ(later.store->get_setting("Startup", "Enabled", "1"), "0");
  EXPECT_EQ(later.store->get_setting("Startup", "TZ", "24"), "26");
  EXPECT_EQ(contents_of(copy), original);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableFile,
                         ::testing::Values(BrokenFile{"section_without_bracket",
                                                      "[Startup]\nTZ=26\n[Ports\nCom3=/dev/ttyUSB0\n", "line 3"},
                                           BrokenFile{"line_without_equals", "[Startup]\nTZ=26\nQorcomm 3\n", "line 3"},
                                           // vi, less and grep show "TZ=26^MQorcomm 3" as line 2.
                                           BrokenFile{"after_a_lone_cr", "[Startup]\nTZ=26\rQorcomm 3\n", "line 2 "},
                                           BrokenFile{"not_utf8", "[Startup]\nTZ=26\nCableFeet=18\xff\xfe\n", "UTF-8"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStore, FileDamagedWhileRunningIsCopiedAsideBeforeTheNextSave) {
  TempConfig config;
  IniFileStore store(config.settings_path());
  std::vector<std::string> notices;
  store.on_notice = [&](const std::string& text) { notices.push_back(text); };
  store.save_setting("Startup", "TZ", "26");

  // Another copy of the program writes a sound file: nothing to tell.
  config.write_file("[Startup]\nTZ=26\nEnabled=0\n");
  store.save_setting("Startup", "Min0", "5");
  EXPECT_TRUE(notices.empty());

  // Someone edits the file by hand and leaves a line that cannot be read.
  const std::string damaged = "[Startup]\nTZ=27\nMin0 = 5\nSec0 6\n";
  config.write_file(damaged);
  store.save_setting("Startup", "Sec0", "7");
  ASSERT_EQ(notices.size(), 1u);
  ASSERT_TRUE(store.unreadable_copy().has_value());
  EXPECT_EQ(contents_of(*store.unreadable_copy()), damaged);
  EXPECT_NE(notices[0].find(*store.unreadable_copy()), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("line 4"), std::string::npos) << notices[0];

  DiskView later(config);
  EXPECT_EQ(later.store->get_setting("Startup", "Sec0", "0"), "7");
  EXPECT_EQ(later.store->get_setting("Startup", "TZ", "24"), "27");
  store.save_setting("Startup", "Sec1", "1");
  EXPECT_EQ(notices.size(), 1u);
}

// A value typed by hand that ends the file in a backslash, with no line
// break after it: the line that a save adds after it must not become part
// of that value.
TEST(SettingsStore, SaveAfterAValueEndingTheFileInABackslashLosesNothing) {
  TempConfig config;
  config.write_file("[Startup]\nCableFeet=18\\");
  {
    IniFileStore store(config.settings_path());
    store.save_setting("Startup", "UpdatePeriod", "7");
  }
  DiskView later(config);
  EXPECT_EQ(later.store->get_setting("Startup", "UpdatePeriod", "10"), "7");
  EXPECT_EQ(later.store->get_setting("Startup", "CableFeet", "0"), "18");
}

TEST(SettingsStore, ReadableFileWithCommentsAndQuotedLinesIsLeftAlone) {
  TempConfig config;
  config.write_file(
      "; written by hand\n# note\n[Startup]\nTZ=26\nCableFeet=\"18,\n5\"\n\n[Ports]\nCom3=/dev/ttyUSB0\n");
  IniFileStore store(config.settings_path());
  EXPECT_FALSE(store.startup_notice().has_value()) << *store.startup_notice();
  EXPECT_FALSE(store.unreadable_copy().has_value());
  EXPECT_EQ(store.get_setting("Startup", "TZ", "24"), "26");
}

TEST(SettingsStore, TwoUnreadableStartsKeepTwoCopies) {
  TempConfig config;
  config.write_file("[Startup\nTZ=1\n");
  IniFileStore first(config.settings_path());
  config.write_file("[Startup\nTZ=2\n");
  IniFileStore second(config.settings_path());
  ASSERT_TRUE(first.unreadable_copy() && second.unreadable_copy());
  EXPECT_NE(*first.unreadable_copy(), *second.unreadable_copy());
  EXPECT_EQ(contents_of(*first.unreadable_copy()), "[Startup\nTZ=1\n");
  EXPECT_EQ(contents_of(*second.unreadable_copy()), "[Startup\nTZ=2\n");
}

// ---- A store that cannot be written ---------------------------------------

// Root may write anywhere the permission bits forbid, so these use paths
// that no one can write: a folder that is a file, a file that is a folder.
TEST(SettingsStore, FolderThatIsAFileFailsPlainlyAndTheValueGoesOutLater) {
  TempConfig config;
  { std::ofstream(config.dir() + "/Tarvel") << "not a folder"; }
  IniFileStore store(config.settings_path());
  EXPECT_FALSE(store.startup_notice().has_value());
  EXPECT_THAT([&] { store.save_setting("Startup", "Enabled", "0"); },
              testing::ThrowsFailure(::testing::AllOf(::testing::HasSubstr(config.settings_path()),
                                                      ::testing::HasSubstr("not a directory"))));
  EXPECT_THROW(store.save_setting("Startup", "UpdatePeriod", "7"), Failure);

  // The folder comes back: the next save works, and takes the waiting values with it.
  fs::remove(config.dir() + "/Tarvel");
  store.save_setting("Startup", "RecVersion", "2");
  DiskView later(config);
  EXPECT_EQ(later.store->get_setting("Startup", "RecVersion", "1"), "2");
  EXPECT_EQ(later.store->get_setting("Startup", "UpdatePeriod", "10"), "7");
  EXPECT_EQ(later.store->get_setting("Startup", "Enabled", "1"), "0");
}

TEST(SettingsStore, SettingsPathThatCannotBeReadIsToldAndNeverOverwritten) {
  TempConfig config;
  fs::create_directories(config.settings_path());
  { std::ofstream(config.settings_path() + "/keep") << "x"; }
  IniFileStore store(config.settings_path());
  ASSERT_TRUE(store.startup_notice().has_value());
  EXPECT_NE(store.startup_notice()->find(config.settings_path()), std::string::npos);
  EXPECT_EQ(store.get_setting("Startup", "TZ", "24"), "24");
  EXPECT_THAT([&] { store.save_setting("Startup", "TZ", "3"); },
              testing::ThrowsFailure(::testing::HasSubstr(config.settings_path())));
  EXPECT_TRUE(fs::exists(config.settings_path() + "/keep"));
}

}  // namespace
}  // namespace tarvel
