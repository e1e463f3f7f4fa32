// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "tests/support/lock_waiters.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kavento::registry;

namespace {

// Passed as an access mask below, to show that the launcher's request is refused on system keys
// yet granted on the user's own keys.
constexpr std::uint32_t kProgramMask = 0x000F0063; // what the browser launcher asks for

// Reads the whole file in binary mode, so line endings and bytes above 0x7f come back exactly as
// stored.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file's content; the temporary stream is flushed and closed at the end of the
// statement.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs body in a child process and returns its exit status (body returns it).
template <class Body>
int inChild(Body body) {
    // The child leaves through _exit, so its copy of the test process runs no exit handlers. A
    // child that did not exit normally, for example one killed by a signal, counts as 255.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class RegistryTest : public ::testing::Test {
protected:
    // Each test gets its own registry file in a fresh scratch folder, named through the
    // environment, and starts outside registering-tool mode.
    void SetUp() override {
        path_ = folder_ + "/store/registry"; // the folder "store" does not exist yet
        ::setenv("KAVENTO_REGISTRY", path_.c_str(), 1);
        setRegisteringTool(false);
    }
    // Reset again, so a test that turned the mode on cannot pass it to the next test.
    void TearDown() override { setRegisteringTool(false); }

    // Reads a value the way the browser launcher does: a 256-byte buffer.
    static LStatus query256(HKey root, const char* subKey, const char* name, std::uint32_t mask,
                            std::uint32_t* type, std::string* text, std::uint32_t* count) {
        HKey key = 0;
        LStatus status = regOpenKeyEx(root, subKey, 0, mask, &key);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The buffer starts zeroed and count says 256 bytes; the text is taken up to the first
        // zero byte, so a string value comes back without its terminator.
        std::uint8_t buffer[256] = {};
        *count = sizeof buffer;
        status = regQueryValueEx(key, name, nullptr, type, buffer, count);
        if (status == ERROR_SUCCESS) {
            text->assign(reinterpret_cast<const char*>(buffer), std::strlen((char*)buffer));
        }
        // The key is closed whatever the query returned; a failed close counts as a test failure
        // and does not change the status returned.
        EXPECT_EQ(regCloseKey(key), ERROR_SUCCESS);
        return status;
    }

    kavento::test::ScratchFolder scratch_{"kavento-registry-test"};
    // Declared after scratch_, so the folder exists and its path is known when this copy is made.
    const std::string folder_ = scratch_.path();
    std::string path_;
};

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistry) {
    HKey key = 0;
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "Software", "", &text), ERROR_FILE_NOT_FOUND);
    std::string problem;
    EXPECT_EQ(regCheckStore(&problem), ERROR_SUCCESS);
    // Both lookups and the store check run without creating the file or its folder.
    EXPECT_FALSE(std::filesystem::exists(path_)); // reading creates nothing
}

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTripThroughTheFileAndOtherProcesses) {
    // Mixes quotes, a backslash, control characters, bytes that are not valid UTF-8, a UTF-8
    // multibyte sequence and the characters the file uses as syntax, so every escape the writer
    // has is needed.
    const std::string awkward = std::string("say \"hi\"\\ \n\t\r \x01 \x7f \xff\xfe ") +
                                "\xe5\x85\xac\xe4\xba\xa4 [x] %41 = @";
    std::string binary;
    // All 256 byte values, the zero byte included, must survive as binary data.
    for (int i = 0; i < 256; ++i) {
        binary += static_cast<char>(i);
    }
    // Every hex digit of this value is a letter, so the check below also shows that dwords are
    // written in lower case.
    const std::uint32_t number = 0xDEADBEEF;
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Software\\Kave[nto]%20\\x y", "Text", awkward),
              ERROR_SUCCESS);
    // The empty name is the key's default value, stored here as REG_EXPAND_SZ with the %PATH% text
    // left unexpanded.
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Software\\Kave[nto]%20\\x y", "", "%PATH%;x",
                           REG_EXPAND_SZ),
              ERROR_SUCCESS);
    HKey key = 0;
    ASSERT_EQ(regCreateKeyEx(HKEY_LOCAL_MACHINE, "A\\B", 0, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(regSetValueEx(key, "Blob \"\\", REG_BINARY,
                            reinterpret_cast<const std::uint8_t*>(binary.data()), 256),
              ERROR_SUCCESS);
    ASSERT_EQ(
        regSetValueEx(key, "Number", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&number), 4),
        ERROR_SUCCESS);
    ASSERT_EQ(regCloseKey(key), ERROR_SUCCESS);

    // The file is readable text.
    const std::string file = readText(path_);
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\A\\B]"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Number\"=dword:0xdeadbeef"), std::string::npos) << file;
    EXPECT_NE(file.find("\xe5\x85\xac\xe4\xba\xa4"), std::string::npos) << file;

    // Another process, starting from the file, reads the same.
    const int child = inChild([&] {
        // The forked child reads every key and value under another spelling; each return code from
        // 1 to 5 names the first read that went wrong.
        std::string text;
        std::uint32_t type = 0;
        if (regGetString(HKEY_CURRENT_USER, "SOFTWARE\\kave[NTO]%20\\X Y", "text", &text) !=
                ERROR_SUCCESS ||
            text != awkward) {
            return 1;
        }
        if (regGetString(HKEY_CURRENT_USER, "Software\\Kave[nto]%20\\x y", "", &text, &type) !=
                ERROR_SUCCESS ||
            text != "%PATH%;x" || type != REG_EXPAND_SZ) {
            return 2;
        }
        HKey opened = 0;
        if (regOpenKeyEx(HKEY_LOCAL_MACHINE, "a\\b", 0, KEY_READ, &opened) != ERROR_SUCCESS) {
            return 3;
        }
        // 300 bytes, more than the 256 stored, so the size returned is the value's own length and
        // not the buffer's.
        std::uint8_t buffer[300] = {};
        std::uint32_t size = sizeof buffer;
        if (regQueryValueEx(opened, "blob \"\\", nullptr, &type, buffer, &size) != ERROR_SUCCESS ||
            type != REG_BINARY || size != 256 || std::memcmp(buffer, binary.data(), 256) != 0) {
            return 4;
        }
        std::uint32_t read = 0;
        size = 4;
        if (regQueryValueEx(opened, "NUMBER", nullptr, &type,
                            reinterpret_cast<std::uint8_t*>(&read), &size) != ERROR_SUCCESS ||
            type != REG_DWORD || size != 4 || read != number) {
            return 5;
        }
        return 0;
    });
    EXPECT_EQ(child, 0);
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "Http\\Shell", "MyValue", "1"), ERROR_SUCCESS);
    // The same key and value under other spellings: the key keeps the spelling it was created
    // with, and the value takes the spelling of the last write.
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "HTTP\\shell", "MYVALUE", "2"), ERROR_SUCCESS);
    std::string text;
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "hTTp\\sHELL", "myvalue", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "2");
    const std::string file = readText(path_);
    EXPECT_NE(file.find("[HKEY_CLASSES_ROOT\\Http\\Shell]"), std::string::npos) << file;
    // No second key was made under the new spelling.
    EXPECT_EQ(file.find("HTTP"), std::string::npos) << file;
    // Only one value: the second write replaced the first, under its new spelling.
    EXPECT_NE(file.find("\"MYVALUE\"=sz:\"2\""), std::string::npos) << file;
    EXPECT_EQ(file.find("MyValue"), std::string::npos) << file;
}

TEST_F(RegistryTest, QueryCountsTheZeroAndReportsWhatDoesNotFit) {
    struct Case {
        std::string text;
        std::uint32_t bufferSize;
        LStatus status;
        std::uint32_t countAfter;
    };
    // Each count is the string's length plus its zero. A buffer of 3 for "abc" is short by the
    // zero alone, so the call fails with ERROR_MORE_DATA and count reports the 4 bytes needed.
    const std::vector<Case> cases = {
        {"", 256, ERROR_SUCCESS, 1},
        {"abc", 256, ERROR_SUCCESS, 4},
        {std::string(255, 'x'), 256, ERROR_SUCCESS, 256}, // fits exactly with its zero
        {std::string(256, 'x'), 256, ERROR_MORE_DATA, 257},
        {"abc", 3, ERROR_MORE_DATA, 4}, // the zero does not fit
        {"abc", 4, ERROR_SUCCESS, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.text.size()) + ", buffer " +
                     std::to_string(c.bufferSize));
        ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "k", "", c.text), ERROR_SUCCESS);
        HKey key = 0;
        ASSERT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "k", 0, KEY_READ, &key), ERROR_SUCCESS);
        // One byte more than the size passed, all filled with 0xAA, so bytes the call must not
        // touch can be told apart from written ones.
        std::vector<std::uint8_t> buffer(c.bufferSize + 1, 0xAA);
        std::uint32_t count = c.bufferSize;
        std::uint32_t type = 0;
        // A null name reads the default value, just as the empty name does in the size-only call
        // below.
        EXPECT_EQ(regQueryValueEx(key, nullptr, nullptr, &type, buffer.data(), &count), c.status);
        EXPECT_EQ(count, c.countAfter);
        EXPECT_EQ(type, REG_SZ);
        if (c.status == ERROR_SUCCESS) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), c.text.size()), c.text);
            EXPECT_EQ(buffer[c.text.size()], 0);
        } else {
            // A refused read leaves the buffer untouched rather than filling part of it.
            EXPECT_EQ(buffer[0], 0xAA); // left as it was
        }
        // Size only.
        count = 0;
        // With no buffer the call only reports the size needed, for example 4 for "abc".
        EXPECT_EQ(regQueryValueEx(key, "", nullptr, nullptr, nullptr, &count), ERROR_SUCCESS);
        EXPECT_EQ(count, c.text.size() + 1);
        regCloseKey(key);
    }
}

TEST_F(RegistryTest, MissingValuesOtherTypesAndBadCallsGiveTheirErrors) {
    // The browser's command is stored as REG_EXPAND_SZ, so the lookups below see a type other than
    // REG_SZ.
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", "browser %1",
                           REG_EXPAND_SZ),
              ERROR_SUCCESS);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    std::string text;
    // Found, but not REG_SZ: the caller sees type 2 and decides.
    EXPECT_EQ(query256(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", KEY_READ, &type, &text,
                       &count),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    // A missing value and a missing key both give ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(query256(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "Other", KEY_READ, &type,
                       &text, &count),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(query256(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec", "", KEY_READ, &type, &text,
                       &count),
              ERROR_FILE_NOT_FOUND);

    const std::uint32_t dword = 7;
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "n", "", ""), ERROR_SUCCESS);
    HKey key = 0;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "n", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // A dword needs exactly 4 bytes of data, so 3 is refused.
    EXPECT_EQ(regSetValueEx(key, "d", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&dword), 3),
              ERROR_INVALID_PARAMETER);
    // A type number the store does not accept is refused, even with 4 valid bytes.
    EXPECT_EQ(regSetValueEx(key, "d", 7, reinterpret_cast<const std::uint8_t*>(&dword), 4),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(regSetValueEx(key, "d", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&dword), 4),
              ERROR_SUCCESS);
    // regGetString refuses a dword rather than converting it to text.
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "n", "d", &text), ERROR_UNSUPPORTED_TYPE);
    std::uint32_t reserved = 0;
    // The reserved argument must be null.
    EXPECT_EQ(regQueryValueEx(key, "d", &reserved, nullptr, nullptr, &count),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regDeleteValue(key, "d"), ERROR_SUCCESS);
    EXPECT_EQ(regDeleteValue(key, "d"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regCloseKey(key), ERROR_SUCCESS);
    // A closed handle stays dead: closing or querying it again gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(regCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regQueryValueEx(key, "", nullptr, nullptr, nullptr, &count), ERROR_INVALID_HANDLE);

    // A read-only handle cannot change anything, even on the user's own key.
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "n", 0, KEY_READ, &key), ERROR_SUCCESS);
    // A KEY_READ handle refuses setting a value, deleting a tree and creating a subkey below its
    // key.
    EXPECT_EQ(regSetValueEx(key, "x", REG_SZ, reinterpret_cast<const std::uint8_t*>("a"), 2),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteTree(key, nullptr), ERROR_ACCESS_DENIED);
    HKey child = 0;
    EXPECT_EQ(regCreateKeyEx(key, "c", 0, KEY_READ, &child, nullptr), ERROR_ACCESS_DENIED);
    regCloseKey(key);
}

TEST_F(RegistryTest, SystemKeysAreReadOnlyForOrdinaryProcesses) {
    // Keys written in registering-tool mode under the classes root are stored as system keys,
    // which the file marks as shown below; the key written under HKEY_CURRENT_USER stays writable
    // afterwards.
    setRegisteringTool(true);
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", "\"/bin/b\""),
              ERROR_SUCCESS);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Software\\Tool", "", "x"), ERROR_SUCCESS);
    setRegisteringTool(false);
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "mine\\shell", "", "user"), ERROR_SUCCESS);
    // The command key's header carries the system mark and names the key relative to the header
    // before it.
    EXPECT_NE(readText(path_).find("[.\\command] system"), std::string::npos) << readText(path_);

    std::uint32_t type = 0;
    std::uint32_t count = 0;
    std::string text;
    EXPECT_EQ(query256(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", KEY_READ, &type, &text,
                       &count),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "\"/bin/b\"");
    // The stored text is 8 characters with its quotes, and the count adds the zero: 9.
    EXPECT_EQ(count, 9u);
    // Every mask that can write is refused on the command key and on its ancestor http alike.
    for (const std::uint32_t mask :
         {kProgramMask, KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_ALL_ACCESS, GENERIC_WRITE, DELETE}) {
        SCOPED_TRACE(mask);
        HKey key = 0;
        EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, mask, &key),
                  ERROR_ACCESS_DENIED);
        EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "http", 0, mask, &key), ERROR_ACCESS_DENIED);
    }
    // Nor can it change them by other ways.
    EXPECT_EQ(regSetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", "evil"),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(regSetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\new", "", "evil"),
              ERROR_ACCESS_DENIED);
    // Deleting a tree that holds the system key, or the whole root, is refused as well.
    EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, "http"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, nullptr), ERROR_ACCESS_DENIED);
    // MAXIMUM_ALLOWED gives what may be given: reading.
    HKey key = 0;
    // MAXIMUM_ALLOWED does not fail on a system key; it opens the key for reading only, so the set
    // below is refused.
    ASSERT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "http", 0, MAXIMUM_ALLOWED, &key), ERROR_SUCCESS);
    EXPECT_EQ(regSetValueEx(key, "", REG_SZ, reinterpret_cast<const std::uint8_t*>("a"), 1),
              ERROR_ACCESS_DENIED);
    regCloseKey(key);
    EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", &text),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "\"/bin/b\"");

    // The user's own class and keys outside the classes root stay writable.
    EXPECT_EQ(query256(HKEY_CLASSES_ROOT, "mine\\shell", "", kProgramMask, &type, &text, &count),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "user");
    // The launcher mask that was refused on the system keys opened the user's own class just
    // above, and it also opens this key under HKEY_CURRENT_USER.
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tool", 0, kProgramMask, &key),
              ERROR_SUCCESS);
    regCloseKey(key);

    // A registering tool, here another process, may do it all.
    EXPECT_EQ(inChild([] {
                  // A separate process in registering-tool mode may open the system key with the
                  // launcher mask and delete the whole tree, even under another spelling.
                  setRegisteringTool(true);
                  HKey opened = 0;
                  if (regOpenKeyEx(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, kProgramMask,
                                   &opened) != ERROR_SUCCESS) {
                      return 1;
                  }
                  regCloseKey(opened);
                  return regDeleteTree(HKEY_CLASSES_ROOT, "HTTP") == ERROR_SUCCESS ? 0 : 2;
              }),
              0);
    // The child's deletion reached the file, so this process no longer finds the key.
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "http", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "a\\b\\c", "v", "1"), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "a\\d", "", "2"), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "a", "top", "3"), ERROR_SUCCESS);
    // Deletion matches names without regard to case; the second attempt finds nothing left to
    // delete.
    EXPECT_EQ(regDeleteTree(HKEY_CURRENT_USER, "A\\B"), ERROR_SUCCESS);
    EXPECT_EQ(regDeleteTree(HKEY_CURRENT_USER, "a\\b"), ERROR_FILE_NOT_FOUND);
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "a\\d", "", &text), ERROR_SUCCESS);
    HKey key = 0;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "a", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // A null subkey deletes the values and subkeys of the handle's key but keeps the key itself,
    // so the handle stays usable.
    EXPECT_EQ(regDeleteTree(key, nullptr), ERROR_SUCCESS); // empties a, keeps it
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "a", "top", &text), ERROR_FILE_NOT_FOUND);
    std::uint32_t count = 0;
    EXPECT_EQ(regQueryValueEx(key, "top", nullptr, nullptr, nullptr, &count), ERROR_FILE_NOT_FOUND);
    // Deleting a itself makes the still-open handle report ERROR_KEY_DELETED on its next query,
    // rather than a missing value.
    EXPECT_EQ(regDeleteTree(HKEY_CURRENT_USER, "a"), ERROR_SUCCESS);
    // The open handle's key is gone.
    EXPECT_EQ(regQueryValueEx(key, "top", nullptr, nullptr, nullptr, &count), ERROR_KEY_DELETED);
    regCloseKey(key);
}

TEST_F(RegistryTest, DamagedFileIsReportedAndNeverOverwritten) {
    struct Case {
        const char* what;
        const char* badLine;
        const char* reason;
    };
    const Case cases[] = {
        {"unparsable line", "this is not a value", "expected a quoted string"},
        {"bad type", "@=qword:0x1", "unknown value type 'qword'"},
        {"bad escape", "@=sz:\"a\\qb\"", "bad escape \\q"},
        {"bad dword", "@=dword:12", "0x"},
        {"unknown root", "[HKEY_NOWHERE\\x]", "unknown root key"},
        {"odd binary", "@=binary:abc", "even number"},
        {"duplicate value", "\"v\"=sz:\"again\"", "given twice"},
    };
    // SetUp only names the store folder; it is made here so the damaged files can be written into
    // it.
    std::filesystem::create_directories(folder_ + "/store");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string content =
            std::string("# test\n[HKEY_CLASSES_ROOT\\http]\n\"v\"=sz:\"ok\"\n") + c.badLine + "\n";
        writeText(path_, content);
        std::string problem;
        EXPECT_EQ(regCheckStore(&problem), ERROR_BADDB);
        // Reading says what is wrong, rather than that the key is missing.
        std::string text;
        // Reading a key that is fine in the file still fails with ERROR_BADDB, and the last-error
        // text is the same message the store check gave.
        EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, "http", "v", &text), ERROR_BADDB);
        EXPECT_EQ(regLastErrorText(), problem);
        EXPECT_NE(problem.find(path_), std::string::npos) << problem;
        EXPECT_NE(problem.find("line 4"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;

        // Writes and deletions anywhere are refused too, and the damaged file is left byte for
        // byte as it was.
        EXPECT_EQ(regSetString(HKEY_CURRENT_USER, "x", "", "y"), ERROR_BADDB);
        EXPECT_EQ(regLastErrorText(), problem);
        EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, "http"), ERROR_BADDB);
        EXPECT_EQ(readText(path_), content);
    }
    // Once repaired, it reads and writes again.
    writeText(path_, "[HKEY_CLASSES_ROOT\\http]\n\"v\"=sz:\"ok\"\n");
    std::string text;
    // After the file is repaired, the same reads and writes succeed again.
    EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, "http", "v", &text), ERROR_SUCCESS);
    EXPECT_EQ(regSetString(HKEY_CURRENT_USER, "x", "", "y"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ConcurrentWritersInTwoProcessesLoseNothing) {
    // Each writer adds 60 values under one key; with both processes writing at once, all 120 must
    // be in the file at the end.
    constexpr int kPerWriter = 60;
    auto writer = [](const char* prefix) {
        for (int i = 0; i < kPerWriter; ++i) {
            const std::string name = prefix + std::to_string(i);
            if (regSetString(HKEY_CURRENT_USER, "Shared", name, name) != ERROR_SUCCESS) {
                return 1;
            }
        }
        return 0;
    };
    // The forked child writes the a-names while the parent writes the b-names at the same time.
    const pid_t first = ::fork();
    if (first == 0) {
        ::_exit(writer("a"));
    }
    const int second = writer("b");
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(second, 0);
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kPerWriter; ++i) {
            const std::string name = prefix + std::to_string(i);
            std::string text;
            EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "Shared", name, &text), ERROR_SUCCESS)
                << name;
            EXPECT_EQ(text, name);
        }
    }
    // No temporary files are left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/store")) {
        // Only the file itself and its lock file may remain in the store folder after both writers
        // finish.
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "registry" || name == "registry.lock") << name;
    }
}

// ---- Damaged, unusual and oversized registries ----

// A file in the form every earlier version wrote, with one key `levels` deep below
// HKEY_CURRENT_USER, each level named "k", holding the value "v".
std::string deepKeyFile(std::size_t levels) {
    // For 2 levels this gives [HKEY_CURRENT_USER\k\k] followed by the line "v"=sz:"deep"; the
    // reserve covers two bytes per level plus the fixed text.
    std::string text = "[HKEY_CURRENT_USER";
    text.reserve(levels * 2 + 40);
    for (std::size_t i = 0; i < levels; ++i) {
        text += "\\k";
    }
    return text + "]\n\"v\"=sz:\"deep\"\n";
}

std::string deepKeyPath(std::size_t levels) {
    std::string path;
    path.reserve(levels * 2);
    for (std::size_t i = 0; i < levels; ++i) {
        // No leading separator, because the path is relative to the root: 3 levels give k\k\k.
        path += i == 0 ? "k" : "\\k";
    }
    return path;
}

std::uintmax_t fileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A missing or unreadable file counts as size 0.
    return error ? 0 : size;
}

// One fault case: the test's name comes from name, and run gets the path of the registry file.
struct FaultCase {
    const char* name;
    // Sets up the file at `path` (its folder exists), acts through the API and checks.
    void (*run)(const std::string& path);
};

void deepKeyIsWrittenBackCompactly(const std::string& path) {
    // 8500 levels take 17000 bytes in one header. If every key were written again with its full
    // path, the headers would add up to about 2 x (1 + ... + 8500), some 72 MB, so the 40 KiB
    // bound shows that the rewrite names each key relative to the one before.
    writeText(path, deepKeyFile(8500));
    ASSERT_LT(fileSize(path), 18u * 1024);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Other", "", "x"), ERROR_SUCCESS);
    EXPECT_LT(fileSize(path), 40u * 1024); // not every key's full path again
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, deepKeyPath(8500), "v", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "deep");
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "Other", "", &text), ERROR_SUCCESS);
}

void oversizeValueIsRefused(const std::string& path) {
    HKey key = 0;
    ASSERT_EQ(regCreateKeyEx(HKEY_CURRENT_USER, "Big", 0, KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    const std::string before = readText(path);
    // 34 MiB, far over what a single value may hold; the call fails before the file changes, with
    // a message that states the limit.
    const std::string big(34u * 1024 * 1024, 'x');
    EXPECT_EQ(regSetValueEx(key, "v", REG_BINARY, reinterpret_cast<const std::uint8_t*>(big.data()),
                            static_cast<std::uint32_t>(big.size())),
              ERROR_INVALID_PARAMETER);
    EXPECT_NE(regLastErrorText().find("at most"), std::string::npos) << regLastErrorText();
    regCloseKey(key);
    EXPECT_EQ(readText(path), before);
    std::string problem;
    EXPECT_EQ(regCheckStore(&problem), ERROR_SUCCESS) << problem;
}

void writePastTheFileSizeIsRefused(const std::string& path) {
    // 62 values of half a MiB each, written as 1 MiB of hex digits: just under the limit.
    std::string text = "[HKEY_CURRENT_USER\\Fill]\n";
    const std::string digits(1024 * 1024, 'a');
    // Each line is about 1 MiB of hex digits plus its name, so 62 lines come to roughly 62 MiB;
    // the new 1 MiB value would add 2 MiB of digits and pass 64 MiB.
    for (int i = 0; i < 62; ++i) {
        text += "\"v" + std::to_string(i) + "\"=binary:" + digits + "\n";
    }
    writeText(path, text);
    const std::string more(1024 * 1024, 'b'); // 2 MiB in the file
    HKey key = 0;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Fill", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(regSetValueEx(key, "more", REG_BINARY,
                            reinterpret_cast<const std::uint8_t*>(more.data()),
                            static_cast<std::uint32_t>(more.size())),
              ERROR_CANTWRITE);
    EXPECT_NE(regLastErrorText().find("larger than 64 MiB"), std::string::npos)
        << regLastErrorText();
    regCloseKey(key);
    // Refused before anything was written: the file is still exactly the text put there.
    EXPECT_EQ(fileSize(path), text.size());
    std::string problem;
    EXPECT_EQ(regCheckStore(&problem), ERROR_SUCCESS) << problem;
}

// In a child process, so that a stack overflow fails the case instead of ending the tests.
void veryDeepKeyIsReadAndWritten(const std::string& path) {
    constexpr std::size_t kLevels = 200000; // 400 KB
    writeText(path, deepKeyFile(kLevels));
    // Each return code from 1 to 4 names the step that failed; the last step deletes the whole
    // 200000-level tree from its top key.
    const int status = inChild([] {
        std::string problem;
        if (regCheckStore(&problem) != ERROR_SUCCESS) {
            return 1;
        }
        if (regSetString(HKEY_CURRENT_USER, "Other", "", "x") != ERROR_SUCCESS) {
            return 2;
        }
        std::string text;
        if (regGetString(HKEY_CURRENT_USER, deepKeyPath(kLevels), "v", &text) != ERROR_SUCCESS ||
            text != "deep") {
            return 3;
        }
        return regDeleteTree(HKEY_CURRENT_USER, "k") == ERROR_SUCCESS ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
}

void backslashInAKeyNameStaysInTheName(const std::string& path) {
    // %5c in a header stands for a backslash inside one key name; after an unrelated write
    // rewrites the file, the parsed tree must still hold one key named a\b and no key a.
    writeText(path, "[HKEY_CURRENT_USER\\Software\\a%5cb]\n\"v\"=sz:\"1\"\n");
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Other", "", "x"), ERROR_SUCCESS);
    RegistryTree tree;
    ASSERT_FALSE(parseRegistryText(readText(path), tree).has_value()) << readText(path);
    // roots[1] is HKEY_CURRENT_USER, the root the header above names.
    const StoredKey* software = tree.roots[1].findSubkey("Software");
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(software->findSubkey("a"), nullptr) << readText(path);
    const StoredKey* named = software->findSubkey("a\\b");
    ASSERT_NE(named, nullptr) << readText(path);
    EXPECT_EQ(named->values.count("v"), 1u);
}

// In a child process with an alarm, so that a hang fails the case.
void fifoIsRefusedAtOnce(const std::string& path) {
    // A FIFO sits where the file should be, and opening it to read would wait for a writer, so
    // each call must give ERROR_CANTREAD at once. alarm(10) ends a child that hangs, and inChild
    // then reports 255.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int status = inChild([&] {
        ::alarm(10);
        std::string problem;
        if (regCheckStore(&problem) != ERROR_CANTREAD ||
            problem.find("not a regular file") == std::string::npos) {
            return 1;
        }
        std::string text;
        if (regGetString(HKEY_CURRENT_USER, "Software", "", &text) != ERROR_CANTREAD) {
            return 2;
        }
        return regSetString(HKEY_CURRENT_USER, "Software", "", "x") == ERROR_CANTREAD ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    struct stat st {};
    // lstat, so that the FIFO itself is examined: it was neither replaced nor removed.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

void readOnlyFileIsNeverRewritten(const std::string& path) {
    const std::string content = "[HKEY_CURRENT_USER\\Software]\n\"v\"=sz:\"1\"\n";
    writeText(path, content);
    // Mode 0444 makes the write below fail with ERROR_CANTWRITE and a read-only message, while
    // reading still works.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Judged by the mode, so also when this runs as root.
    EXPECT_EQ(regSetString(HKEY_CURRENT_USER, "Software", "v", "2"), ERROR_CANTWRITE);
    EXPECT_NE(regLastErrorText().find("read-only"), std::string::npos) << regLastErrorText();
    EXPECT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Software"), ERROR_CANTWRITE);
    EXPECT_EQ(readText(path), content);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode is left as it was, not widened to let the write through.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "Software", "v", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "1");
}

void symbolicLinkKeepsNamingItsTarget(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    std::filesystem::create_directories(folder + "/real");
    writeText(folder + "/real/registry", "[HKEY_CURRENT_USER\\Software]\n\"v\"=sz:\"1\"\n");
    // A relative link, resolved from the store folder to real/registry.
    ASSERT_EQ(::symlink("real/registry", path.c_str()), 0);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Software", "w", "2"), ERROR_SUCCESS);
    struct stat st {};
    // The write goes through the link: the link stays a link, and the target gains w while keeping
    // v.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string target = readText(folder + "/real/registry");
    EXPECT_NE(target.find("\"w\"=sz:\"2\""), std::string::npos) << target;
    EXPECT_NE(target.find("\"v\"=sz:\"1\""), std::string::npos) << target;

    // A link to a file not made yet: the file is made where the link points.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // A link to a file that does not exist yet: the write creates real/new and leaves the link in
    // place.
    ASSERT_EQ(::symlink((folder + "/real/new").c_str(), path.c_str()), 0);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Software", "", "3"), ERROR_SUCCESS);
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(readText(folder + "/real/new").find("@=sz:\"3\""), std::string::npos);
}

// A failing case names itself in the report.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// Reuses the RegistryTest set-up, so each fault case gets its own scratch registry path.
class RegistryFaults : public RegistryTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RegistryFaults, NothingIsLostAndNothingCrashes) {
    // Makes the store folder the cases write into, which SetUp leaves unmade.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    GetParam().run(path_);
}

// The name generator turns each FaultCase name into the test's suffix, for example
// FifoRefusedAtOnce.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryFaults,
    ::testing::Values(FaultCase{"DeepKeyWrittenBackCompactly", deepKeyIsWrittenBackCompactly},
                      FaultCase{"OversizeValueRefused", oversizeValueIsRefused},
                      FaultCase{"WritePastTheFileSizeRefused", writePastTheFileSizeIsRefused},
                      FaultCase{"VeryDeepKeyReadAndWritten", veryDeepKeyIsReadAndWritten},
                      FaultCase{"BackslashStaysInAKeyName", backslashInAKeyNameStaysInTheName},
                      FaultCase{"FifoRefusedAtOnce", fifoIsRefusedAtOnce},
                      FaultCase{"ReadOnlyFileNeverRewritten", readOnlyFileIsNeverRewritten},
                      FaultCase{"SymbolicLinkKeepsNamingItsTarget",
                                symbolicLinkKeepsNamingItsTarget}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, LimitsAreCheckedBeforeAnythingIsWritten) {
    // The file exists before the refusals, so each one can be checked against its exact bytes.
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Keep", "", "kept"), ERROR_SUCCESS);
    const std::string before = readText(path_);
    HKey key = 0;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Keep", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const auto setBinary = [&](const std::string& name, std::size_t size) {
        const std::string data(size, '\x01');
        return regSetValueEx(key, name.c_str(), REG_BINARY,
                             reinterpret_cast<const std::uint8_t*>(data.data()),
                             static_cast<std::uint32_t>(data.size()));
    };
    struct Case {
        const char* what;
        std::function<LStatus()> call;
    };
    // Each limit is tried one past its bound: 513 key levels, a key name of 256 bytes, a value
    // name of 16384 bytes, and a value of 1 MiB plus one byte.
    const Case refused[] = {
        {"a key 513 levels deep",
         [&] {
             HKey made = 0;
             return regCreateKeyEx(HKEY_CURRENT_USER, deepKeyPath(513).c_str(), 0, KEY_READ, &made,
                                   nullptr);
         }},
        {"a key name of 256 bytes",
         [&] { return regSetString(HKEY_CURRENT_USER, std::string(256, 'n'), "", "x"); }},
        {"a value name of 16384 bytes", [&] { return setBinary(std::string(16384, 'v'), 1); }},
        {"a value of 1 MiB and a byte", [&] { return setBinary("v", 1024 * 1024 + 1); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), ERROR_INVALID_PARAMETER);
        EXPECT_NE(regLastErrorText().find("at most"), std::string::npos) << regLastErrorText();
        // Refused before any change: not even the first 512 parents of the deep key are created.
        EXPECT_EQ(readText(path_), before); // not even the parents of the deep key
    }
    HKey made = 0;
    // The bounds themselves are accepted: 512 levels, 255 bytes, 16383 bytes and 1 MiB.
    ASSERT_EQ(
        regCreateKeyEx(HKEY_CURRENT_USER, deepKeyPath(512).c_str(), 0, KEY_READ, &made, nullptr),
        ERROR_SUCCESS);
    regCloseKey(made);
    EXPECT_EQ(regSetString(HKEY_CURRENT_USER, std::string(255, 'n'), "", "x"), ERROR_SUCCESS);
    EXPECT_EQ(setBinary(std::string(16383, 'v'), 1), ERROR_SUCCESS);
    EXPECT_EQ(setBinary("v", 1024 * 1024), ERROR_SUCCESS);
    regCloseKey(key);
    std::string problem;
    EXPECT_EQ(regCheckStore(&problem), ERROR_SUCCESS) << problem;
}

TEST_F(RegistryTest, ATransactionIsOneChangeOrNone) {
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Before", "", "0"), ERROR_SUCCESS);
    // Returns 1 when a forked process finds the key's default value and 0 otherwise, so it shows
    // only what has reached the file.
    const auto seenByAnotherProcess = [](const char* key) {
        return inChild([key] {
            std::string text;
            return regGetString(HKEY_CURRENT_USER, key, "", &text) == ERROR_SUCCESS ? 1 : 0;
        });
    };
    {
        RegistryTransaction transaction;
        ASSERT_EQ(transaction.status(), ERROR_SUCCESS);
        // Writes inside the transaction succeed at once but are held back until commit.
        ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "A", "", "1"), ERROR_SUCCESS);
        ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "B", "", "2"), ERROR_SUCCESS);
        ASSERT_EQ(regDeleteTree(HKEY_CURRENT_USER, "Before"), ERROR_SUCCESS);
        // This thread sees its change; the file does not have it yet.
        std::string text;
        EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "A", "", &text), ERROR_SUCCESS);
        EXPECT_EQ(readText(path_).find("[HKEY_CURRENT_USER\\A]"), std::string::npos);
        // Nested levels join it.
        RegistryTransaction inner;
        ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "C", "", "3"), ERROR_SUCCESS);
        // The inner level joined the outer one, so C is written with the outer commit, as the
        // child checks below.
        EXPECT_EQ(inner.commit(), ERROR_SUCCESS);
        EXPECT_EQ(transaction.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(seenByAnotherProcess("A"), 1);
    EXPECT_EQ(seenByAnotherProcess("C"), 1);
    EXPECT_EQ(seenByAnotherProcess("Before"), 0);

    const std::string before = readText(path_);
    {
        // Leaving the block without a commit rolls back, so D never reaches the file.
        RegistryTransaction transaction; // rolled back when it goes
        ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "D", "", "4"), ERROR_SUCCESS);
    }
    {
        RegistryTransaction transaction;
        ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "E", "", "5"), ERROR_SUCCESS);
        RegistryTransaction inner;
        // Rolling back an inner level takes back the whole transaction, so the outer commit fails
        // with ERROR_CANTWRITE and a message saying the change was taken back.
        inner.rollback(); // takes back the whole change
        EXPECT_EQ(transaction.commit(), ERROR_CANTWRITE);
        EXPECT_NE(regLastErrorText().find("taken back"), std::string::npos);
    }
    // Neither of the two rolled-back transactions changed the file.
    EXPECT_EQ(readText(path_), before);
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "D", "", &text), ERROR_FILE_NOT_FOUND);

    // A damaged file cannot be changed in a transaction either.
    writeText(path_, "[HKEY_CURRENT_USER\\x]\nbroken\n");
    RegistryTransaction refused;
    // A damaged file fails the transaction at its start and again at commit, both with
    // ERROR_BADDB.
    EXPECT_EQ(refused.status(), ERROR_BADDB);
    EXPECT_EQ(refused.commit(), ERROR_BADDB);
}

TEST_F(RegistryTest, AWriterWaitsForATransactionOfAnotherProcess) {
    // The child holds a transaction open until told to finish; our write must come after it.
    int toChild[2];
    int fromChild[2];
    // toChild carries the byte that releases the child; fromChild tells the parent that the
    // child's write sits in its open transaction.
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child writes Shared's default value inside an open transaction, reports y or n, then
        // waits for a byte before it commits.
        RegistryTransaction transaction;
        const bool ok = transaction.status() == ERROR_SUCCESS &&
                        regSetString(HKEY_CURRENT_USER, "Shared", "", "child") == ERROR_SUCCESS;
        char byte = ok ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(fromChild[1], &byte, 1);
        n = ::read(toChild[0], &byte, 1);
        ::_exit(ok && transaction.commit() == ERROR_SUCCESS ? 0 : 1);
    }
    char byte = 0;
    // Blocks until the child's transaction holds its change.
    ASSERT_EQ(::read(fromChild[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    // The child is released once our write waits for the lock (or has finished without it,
    // which would be the fault); our write must then see the child's change and keep it.
    std::atomic<bool> written{false};
    bool waited = false;
    std::thread release([&] {
        // Releases the child only once this process is seen waiting for the registry lock, or once
        // the write has finished; waited is expected to be true afterwards.
        waited = kavento::test::untilWaitingForALock(::getpid(), [&] { return written.load(); });
        const char go = 'g';
        [[maybe_unused]] const ssize_t n = ::write(toChild[1], &go, 1);
    });
    // Must wait for the child's commit and then add its value to Shared without dropping the
    // child's default value.
    EXPECT_EQ(regSetString(HKEY_CURRENT_USER, "Shared", "mine", "parent"), ERROR_SUCCESS);
    written = true;
    release.join();
    EXPECT_TRUE(waited);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "Shared", "", &text), ERROR_SUCCESS);
    // Both the child's value and the parent's are kept: the parent's write was applied on top of
    // the committed transaction.
    EXPECT_EQ(text, "child");
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "Shared", "mine", &text), ERROR_SUCCESS);
    for (const int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
        ::close(fd);
    }
}

// The machine layer: a read-only file installed with the program, beneath the user's file.
class MachineLayerTest : public RegistryTest {
protected:
    // Adds a machine file beside the user's, named through its own environment variable. Its 0644
    // mode lets this user write it, so the tests show that writes are held back by the registry,
    // not by the file's mode.
    void SetUp() override {
        RegistryTest::SetUp();
        machine_ = folder_ + "/machine/registry";
        std::filesystem::create_directories(folder_ + "/machine");
        ::setenv("KAVENTO_MACHINE_REGISTRY", machine_.c_str(), 1);
        writeText(machine_, kMachine);
        ::chmod(machine_.c_str(), 0644);
    }
    // Machine-only mode is reset before the variable is removed, and the base TearDown then resets
    // registering-tool mode.
    void TearDown() override {
        setMachineLayerOnly(false);
        ::unsetenv("KAVENTO_MACHINE_REGISTRY");
        RegistryTest::TearDown();
    }
    // Gives the text, or "error " and the status number, so a failure shows up in the compared
    // string.
    static std::string value(HKey root, const std::string& key, const std::string& name) {
        std::string text;
        const LStatus status = regGetString(root, key, name, &text);
        return status == ERROR_SUCCESS ? text : "error " + std::to_string(status);
    }

    static constexpr const char* kClass = "CLSID\\{11111111-2222-3333-4444-555555555555}";
    static constexpr const char* kServer =
        "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32";
    // Two system keys, one under the classes root and one under HKEY_LOCAL_MACHINE, plus an
    // HKEY_CURRENT_USER key without the mark, which the user does not see through the machine
    // layer.
    static constexpr const char* kMachine = "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-"
                                            "555555555555}\\InprocServer32] system\n"
                                            "@=sz:\"/usr/lib/kavento/Wimbrel.ocx\"\n"
                                            "\"ThreadingModel\"=sz:\"Apartment\"\n"
                                            "[HKEY_LOCAL_MACHINE\\Software\\Kavento] system\n"
                                            "\"Version\"=sz:\"1\"\n"
                                            "[HKEY_CURRENT_USER\\NotTheMachines]\n"
                                            "\"x\"=sz:\"y\"\n";
    std::string machine_;
};

TEST_F(MachineLayerTest, TheUsersValuesWinAndTheMachineFillsIn) {
    // Without a file of their own, every user sees the machine's keys.
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, kServer, ""), "/usr/lib/kavento/Wimbrel.ocx");
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Software\\Kavento", "Version"), "1");
    // The machine file's HKEY_CURRENT_USER key is not offered, so the read fails as it would for a
    // missing key.
    EXPECT_EQ(value(HKEY_CURRENT_USER, "NotTheMachines", "x"), "error 2"); // only its machine keys

    std::filesystem::create_directories(folder_ + "/store");
    writeText(path_, "[HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\"
                     "InprocServer32]\n@=sz:\"/home/u/Wimbrel.ocx\"\n"
                     "[HKEY_CLASSES_ROOT\\http]\n@=sz:\"mine\"\n");
    // The user's default value replaces the machine's, while ThreadingModel, which only the
    // machine file has, still shows through.
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, kServer, ""), "/home/u/Wimbrel.ocx");
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, kServer, "ThreadingModel"), "Apartment");
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, "http", ""), "mine");
    HKey key = 0;
    ASSERT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, kServer, 0, KEY_READ, &key), ERROR_SUCCESS);
    std::uint32_t values = 0;
    EXPECT_EQ(regQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    // Two values, not three: the default value that both files give counts once, next to
    // ThreadingModel.
    EXPECT_EQ(values, 2u);
    regCloseKey(key);
    std::string problem;
    EXPECT_EQ(regCheckStore(&problem), ERROR_SUCCESS) << problem;
}

TEST_F(MachineLayerTest, IsNeverWrittenWithoutTheExplicitOption) {
    // The file is writable by this process's user, yet changes go to the user's file only.
    const std::string before = readText(machine_);
    std::string text;
    // Writable file or not, the system key refuses an ordinary write.
    EXPECT_EQ(regSetString(HKEY_CLASSES_ROOT, kServer, "", "/elsewhere"), ERROR_ACCESS_DENIED);

    setRegisteringTool(true);
    // In registering-tool mode the write lands in the user's file, as the checks below show.
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, kServer, "", "/home/u/Wimbrel.ocx"), ERROR_SUCCESS);
    HKey key = 0;
    ASSERT_EQ(regOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Kavento", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const std::uint8_t two[] = "2";
    // Reads after the copy is deleted still give the machine's 1, and the machine file keeps its
    // bytes.
    ASSERT_EQ(regSetValueEx(key, "Version", REG_SZ, two, 2), ERROR_SUCCESS); // a copy is made
    EXPECT_EQ(regDeleteValue(key, "Version"), ERROR_SUCCESS);                // the copy's value
    EXPECT_EQ(regDeleteValue(key, "Version"), ERROR_FILE_NOT_FOUND);         // the machine's stays
    regCloseKey(key);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "Software\\Kavento", "Version"), "1");
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, kServer, ""), "/home/u/Wimbrel.ocx");
    EXPECT_EQ(readText(machine_), before);
    EXPECT_NE(readText(path_).find("/home/u/Wimbrel.ocx"), std::string::npos);

    // Deleting removes the user's entries, and the machine's show through again.
    EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, kClass), ERROR_SUCCESS);
    // With the user's class deleted, the machine's path shows through again; a second delete finds
    // nothing to delete, since only the machine's entries remain.
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, kServer, ""), "/usr/lib/kavento/Wimbrel.ocx");
    EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, kClass), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readText(machine_), before);

    // With the option the machine file alone is read and changed.
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, kServer, "", "/home/u/again"), ERROR_SUCCESS);
    // In machine-only mode the user's /home/u/again is not seen, and the write goes to the machine
    // file alone.
    setMachineLayerOnly(true);
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, kServer, ""), "/usr/lib/kavento/Wimbrel.ocx");
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, kServer, "", "/opt/kavento/Wimbrel.ocx"),
              ERROR_SUCCESS);
    setMachineLayerOnly(false);
    EXPECT_NE(readText(machine_).find("/opt/kavento/Wimbrel.ocx"), std::string::npos);
    EXPECT_EQ(readText(path_).find("/opt/kavento"), std::string::npos);
    // Back in the layered view the user's value still wins, and deleting it uncovers the new
    // machine value.
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, kServer, ""), "/home/u/again");
    EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, kClass), ERROR_SUCCESS);
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, kServer, ""), "/opt/kavento/Wimbrel.ocx");
}

TEST_F(MachineLayerTest, ADamagedMachineFileIsReportedAndNeverRewritten) {
    const std::string damaged = "[HKEY_CLASSES_ROOT\\http]\n@=sz:\"unclosed\n";
    writeText(machine_, damaged);
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, "http", "", &text), ERROR_BADDB);
    EXPECT_NE(regLastErrorText().find(machine_ + " is damaged at line 2"), std::string::npos)
        << regLastErrorText();
    std::string problem;
    EXPECT_EQ(regCheckStore(&problem), ERROR_BADDB);
    EXPECT_NE(problem.find(machine_), std::string::npos) << problem;
    setRegisteringTool(true);
    // Neither registering-tool mode nor machine-only mode lets a write through while the machine
    // file is damaged, and the user's file is never created.
    EXPECT_EQ(regSetString(HKEY_CLASSES_ROOT, "http", "", "x"), ERROR_BADDB);
    setMachineLayerOnly(true);
    EXPECT_EQ(regSetString(HKEY_CLASSES_ROOT, "http", "", "x"), ERROR_BADDB);
    EXPECT_EQ(readText(machine_), damaged);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST(RegistryFileFormat, FormatThenParseGivesTheSameTree) {
    RegistryTree tree;
    // A key name with a control byte, % and brackets, and bytes that are not valid UTF-8; roots[1]
    // is HKEY_CURRENT_USER, as the format test below shows.
    StoredKey& key = tree.roots[1].subkey("We\x01ird%[]\xc3\xa9\xff").subkey("Child");
    key.system = true;
    // A value name with a quote, a backslash and a newline, and data holding a zero byte and a
    // byte above 0x7f.
    key.values["n\"\\\n"] = StoredValue{"N\"\\\n", REG_SZ, std::string("a\0b\xff", 4)};
    key.values[""] = StoredValue{"", REG_BINARY, ""};
    // Names that look like the file's own syntax.
    for (const char* name : {"a\\b", ".", "..", "...", ".x", "@", " spaced ", "x]system"}) {
        tree.roots[2].subkey(name).subkey(name).values["v"] = StoredValue{"v", REG_SZ, name};
    }
    const std::string text = formatRegistryText(tree);
    RegistryTree again;
    ASSERT_FALSE(parseRegistryText(text, again).has_value()) << text;
    // Formatting the parsed tree gives the same text, so nothing was lost or changed on the way.
    EXPECT_EQ(formatRegistryText(again), text);
    // Found under an upper-case spelling; the system mark, set only on Child, is on the child and
    // not on its parent.
    const StoredKey* parsed = again.roots[1].findSubkey("WE\x01IRD%[]\xc3\xa9\xff");
    ASSERT_NE(parsed, nullptr);
    const StoredKey* child = parsed->findSubkey("child");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->system);
    EXPECT_FALSE(parsed->system);
    EXPECT_EQ(child->values.at("n\"\\\n").data, std::string("a\0b\xff", 4));
    for (const char* name : {"a\\b", ".", "..", "...", ".x", "@", " spaced ", "x]system"}) {
        SCOPED_TRACE(name);
        const StoredKey* outer = again.roots[2].findSubkey(name);
        ASSERT_NE(outer, nullptr) << text;
        EXPECT_EQ(outer->name, name);
        const StoredKey* inner = outer->findSubkey(name);
        ASSERT_NE(inner, nullptr) << text;
        EXPECT_EQ(inner->values.at("v").data, name);
    }
    // Eight distinct names give eight subkeys: none of them was read as a path step or merged with
    // another.
    EXPECT_EQ(again.roots[2].subkeys.size(), 8u) << text;
}

TEST(RegistryFileFormat, HeadersNameKeysRelativeToTheOneBefore) {
    RegistryTree tree;
    StoredKey& classes = tree.roots[0];
    StoredKey& command = classes.subkey("http").subkey("shell").subkey("open").subkey("command");
    command.system = true;
    command.values[""] = StoredValue{"", REG_SZ, "b"};
    classes.subkey("http").subkey("shell").subkey("open").subkey("ddeexec").subkey("Topic");
    classes.subkey("mine").values["x"] = StoredValue{"X", REG_DWORD, std::string("\x2a\0\0\0", 4)};
    tree.roots[1].values["top"] = StoredValue{"Top", REG_SZ, "t"};
    // The command key has a full header; the next header goes up one level to open with .. and
    // then down through ddeexec to Topic. ddeexec gets no header of its own, while Topic, with no
    // values, still does. The dword bytes 2a 00 00 00 are written as 0x0000002a.
    EXPECT_EQ(formatRegistryText(tree),
              "# Kavento registry. Format: see platform/registry/registry_file.h\n"
              "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command] system\n"
              "@=sz:\"b\"\n"
              "[..\\ddeexec\\Topic]\n"
              "[HKEY_CLASSES_ROOT\\mine]\n"
              "\"X\"=dword:0x0000002a\n"
              "[HKEY_CURRENT_USER]\n"
              "\"Top\"=sz:\"t\"\n");

    // What earlier versions wrote, every key with its full path, reads the same.
    const std::string older = "[HKEY_CLASSES_ROOT\\http]\n"
                              "[HKEY_CLASSES_ROOT\\http\\shell]\n"
                              "[HKEY_CLASSES_ROOT\\http\\shell\\open]\n"
                              "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command] system\n"
                              "@=sz:\"b\"\n"
                              "[HKEY_CLASSES_ROOT\\http\\shell\\open\\ddeexec]\n"
                              "[HKEY_CLASSES_ROOT\\http\\shell\\open\\ddeexec\\Topic]\n"
                              "[HKEY_CLASSES_ROOT\\mine]\n"
                              "\"X\"=dword:0x2a\n"
                              "[HKEY_CURRENT_USER]\n"
                              "\"Top\"=sz:\"t\"\n";
    RegistryTree parsed;
    // The short dword:0x2a and a full header for every key parse to the same tree, since the
    // formatted texts match.
    ASSERT_FALSE(parseRegistryText(older, parsed).has_value());
    EXPECT_EQ(formatRegistryText(parsed), formatRegistryText(tree));

    // Relative headers that go wrong name their line.
    const std::pair<const char*, const char*> bad[] = {
        {"[.\\x]\n", "needs a section header before it"},
        {"[HKEY_USERS\\a]\n[..\\..\\b]\n", "goes above its root key"},
        {"[HKEY_USERS\\a]\n[..\\.\\b]\n", "can only begin"},
        {"[HKEY_USERS\\a]\n[.\\]\n", "empty key name"},
    };
    // Each bad text must fail with a reason that names what is wrong: a relative header first in
    // the file, .. above the root, . after .., and an empty name.
    for (const auto& [text, reason] : bad) {
        RegistryTree ignored;
        const auto problem = parseRegistryText(text, ignored);
        ASSERT_TRUE(problem.has_value()) << text;
        EXPECT_NE(problem->reason.find(reason), std::string::npos) << problem->reason;
    }
}

TEST(RegistryFileFormat, TreesOfAnyDepthAreWrittenReadAndFreedWithoutRecursion) {
    // In a child process: a stack overflow there fails the test instead of ending it.
    const int status = inChild([] {
        // 300000 levels alternating a and b, with a value at the bottom and a system leaf below
        // it.
        constexpr std::size_t kLevels = 300000;
        std::string text;
        {
            // The tree is destroyed at the end of this block, so freeing 300000 nested levels is
            // tested too.
            RegistryTree tree;
            StoredKey* key = &tree.roots[3];
            for (std::size_t i = 0; i < kLevels; ++i) {
                key = &key->subkey(i % 2 == 0 ? "a" : "b");
            }
            key->values["v"] = StoredValue{"v", REG_SZ, "deep"};
            key->subkey("leaf").system = true;
            // The system mark at the bottom must be seen from the root.
            if (!tree.roots[3].containsSystemKey()) {
                return 1;
            }
            text = formatRegistryText(tree);
        }
        // The text must stay within 4 bytes per level, 1.2 million bytes here.
        if (text.size() > 4 * kLevels) {
            return 2;
        }
        RegistryTree again;
        if (parseRegistryText(text, again).has_value()) {
            return 3;
        }
        const StoredKey* key = &again.roots[3];
        for (std::size_t i = 0; i < kLevels && key != nullptr; ++i) {
            key = key->findSubkey(i % 2 == 0 ? "a" : "b");
        }
        // Returns 0 only when the walk reaches the deepest key and its value reads deep.
        return key != nullptr && key->values.at("v").data == "deep" ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
