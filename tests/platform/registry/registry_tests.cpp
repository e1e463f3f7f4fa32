#include "platform/registry/registry.h"
#include "platform/registry/registry_file.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kavento::registry;

namespace {

constexpr std::uint32_t kProgramMask = 0x000F0063; // what the browser launcher asks for

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs body in a child process and returns its exit status (body returns it).
template <class Body>
int inChild(Body body) {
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
    void SetUp() override {
        path_ = folder_ + "/store/registry"; // the folder "store" does not exist yet
        ::setenv("KAVENTO_REGISTRY", path_.c_str(), 1);
        setRegisteringTool(false);
    }
    void TearDown() override { setRegisteringTool(false); }

    // Reads a value the way the browser launcher does: a 256-byte buffer.
    static LStatus query256(HKey root, const char* subKey, const char* name, std::uint32_t mask,
                            std::uint32_t* type, std::string* text, std::uint32_t* count) {
        HKey key = 0;
        LStatus status = regOpenKeyEx(root, subKey, 0, mask, &key);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        std::uint8_t buffer[256] = {};
        *count = sizeof buffer;
        status = regQueryValueEx(key, name, nullptr, type, buffer, count);
        if (status == ERROR_SUCCESS) {
            text->assign(reinterpret_cast<const char*>(buffer), std::strlen((char*)buffer));
        }
        EXPECT_EQ(regCloseKey(key), ERROR_SUCCESS);
        return status;
    }

    kavento::test::ScratchFolder scratch_{"kavento-registry-test"};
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
    EXPECT_FALSE(std::filesystem::exists(path_)); // reading creates nothing
}

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTripThroughTheFileAndOtherProcesses) {
    const std::string awkward = std::string("say \"hi\"\\ \n\t\r \x01 \x7f \xff\xfe ") +
                                "\xe5\x85\xac\xe4\xba\xa4 [x] %41 = @";
    std::string binary;
    for (int i = 0; i < 256; ++i) {
        binary += static_cast<char>(i);
    }
    const std::uint32_t number = 0xDEADBEEF;
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Software\\Kave[nto]%20\\x y", "Text", awkward),
              ERROR_SUCCESS);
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
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "HTTP\\shell", "MYVALUE", "2"), ERROR_SUCCESS);
    std::string text;
    ASSERT_EQ(regGetString(HKEY_CLASSES_ROOT, "hTTp\\sHELL", "myvalue", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, "2");
    const std::string file = readText(path_);
    EXPECT_NE(file.find("[HKEY_CLASSES_ROOT\\Http\\Shell]"), std::string::npos) << file;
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
        std::vector<std::uint8_t> buffer(c.bufferSize + 1, 0xAA);
        std::uint32_t count = c.bufferSize;
        std::uint32_t type = 0;
        EXPECT_EQ(regQueryValueEx(key, nullptr, nullptr, &type, buffer.data(), &count), c.status);
        EXPECT_EQ(count, c.countAfter);
        EXPECT_EQ(type, REG_SZ);
        if (c.status == ERROR_SUCCESS) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), c.text.size()), c.text);
            EXPECT_EQ(buffer[c.text.size()], 0);
        } else {
            EXPECT_EQ(buffer[0], 0xAA); // left as it was
        }
        // Size only.
        count = 0;
        EXPECT_EQ(regQueryValueEx(key, "", nullptr, nullptr, nullptr, &count), ERROR_SUCCESS);
        EXPECT_EQ(count, c.text.size() + 1);
        regCloseKey(key);
    }
}

TEST_F(RegistryTest, MissingValuesOtherTypesAndBadCallsGiveTheirErrors) {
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
    EXPECT_EQ(regSetValueEx(key, "d", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&dword), 3),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regSetValueEx(key, "d", 7, reinterpret_cast<const std::uint8_t*>(&dword), 4),
              ERROR_INVALID_PARAMETER);
    ASSERT_EQ(regSetValueEx(key, "d", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&dword), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "n", "d", &text), ERROR_UNSUPPORTED_TYPE);
    std::uint32_t reserved = 0;
    EXPECT_EQ(regQueryValueEx(key, "d", &reserved, nullptr, nullptr, &count),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regDeleteValue(key, "d"), ERROR_SUCCESS);
    EXPECT_EQ(regDeleteValue(key, "d"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(regCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regQueryValueEx(key, "", nullptr, nullptr, nullptr, &count), ERROR_INVALID_HANDLE);

    // A read-only handle cannot change anything, even on the user's own key.
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "n", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(regSetValueEx(key, "x", REG_SZ, reinterpret_cast<const std::uint8_t*>("a"), 2),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteTree(key, nullptr), ERROR_ACCESS_DENIED);
    HKey child = 0;
    EXPECT_EQ(regCreateKeyEx(key, "c", 0, KEY_READ, &child, nullptr), ERROR_ACCESS_DENIED);
    regCloseKey(key);
}

TEST_F(RegistryTest, SystemKeysAreReadOnlyForOrdinaryProcesses) {
    setRegisteringTool(true);
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", "\"/bin/b\""),
              ERROR_SUCCESS);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "Software\\Tool", "", "x"), ERROR_SUCCESS);
    setRegisteringTool(false);
    ASSERT_EQ(regSetString(HKEY_CLASSES_ROOT, "mine\\shell", "", "user"), ERROR_SUCCESS);
    EXPECT_NE(readText(path_).find("[HKEY_CLASSES_ROOT\\http\\shell\\open\\command] system"),
              std::string::npos);

    std::uint32_t type = 0;
    std::uint32_t count = 0;
    std::string text;
    EXPECT_EQ(query256(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "", KEY_READ, &type, &text,
                       &count),
              ERROR_SUCCESS);
    EXPECT_EQ(text, "\"/bin/b\"");
    EXPECT_EQ(count, 9u);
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
    EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, "http"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, nullptr), ERROR_ACCESS_DENIED);
    // MAXIMUM_ALLOWED gives what may be given: reading.
    HKey key = 0;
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
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tool", 0, kProgramMask, &key),
              ERROR_SUCCESS);
    regCloseKey(key);

    // A registering tool, here another process, may do it all.
    EXPECT_EQ(inChild([] {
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
    EXPECT_EQ(regOpenKeyEx(HKEY_CLASSES_ROOT, "http", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "a\\b\\c", "v", "1"), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "a\\d", "", "2"), ERROR_SUCCESS);
    ASSERT_EQ(regSetString(HKEY_CURRENT_USER, "a", "top", "3"), ERROR_SUCCESS);
    EXPECT_EQ(regDeleteTree(HKEY_CURRENT_USER, "A\\B"), ERROR_SUCCESS);
    EXPECT_EQ(regDeleteTree(HKEY_CURRENT_USER, "a\\b"), ERROR_FILE_NOT_FOUND);
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "a\\d", "", &text), ERROR_SUCCESS);
    HKey key = 0;
    ASSERT_EQ(regOpenKeyEx(HKEY_CURRENT_USER, "a", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(regDeleteTree(key, nullptr), ERROR_SUCCESS); // empties a, keeps it
    EXPECT_EQ(regGetString(HKEY_CURRENT_USER, "a", "top", &text), ERROR_FILE_NOT_FOUND);
    std::uint32_t count = 0;
    EXPECT_EQ(regQueryValueEx(key, "top", nullptr, nullptr, nullptr, &count), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regDeleteTree(HKEY_CURRENT_USER, "a"), ERROR_SUCCESS);
    // The open handle's key is gone.
    EXPECT_EQ(regQueryValueEx(key, "top", nullptr, nullptr, nullptr, &count), ERROR_KEY_DELETED);
    regCloseKey(key);
}

TEST_F(RegistryTest, DamagedFileReadsAsMissingAndIsNeverOverwritten) {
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
    std::filesystem::create_directories(folder_ + "/store");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string content =
            std::string("# test\n[HKEY_CLASSES_ROOT\\http]\n\"v\"=sz:\"ok\"\n") + c.badLine + "\n";
        writeText(path_, content);
        std::string text;
        EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, "http", "v", &text), ERROR_FILE_NOT_FOUND);
        std::string problem;
        EXPECT_EQ(regCheckStore(&problem), ERROR_BADDB);
        EXPECT_NE(problem.find(path_), std::string::npos) << problem;
        EXPECT_NE(problem.find("line 4"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;

        EXPECT_EQ(regSetString(HKEY_CURRENT_USER, "x", "", "y"), ERROR_BADDB);
        EXPECT_EQ(regLastErrorText(), problem);
        EXPECT_EQ(regDeleteTree(HKEY_CLASSES_ROOT, "http"), ERROR_BADDB);
        EXPECT_EQ(readText(path_), content);
    }
    // Once repaired, it reads and writes again.
    writeText(path_, "[HKEY_CLASSES_ROOT\\http]\n\"v\"=sz:\"ok\"\n");
    std::string text;
    EXPECT_EQ(regGetString(HKEY_CLASSES_ROOT, "http", "v", &text), ERROR_SUCCESS);
    EXPECT_EQ(regSetString(HKEY_CURRENT_USER, "x", "", "y"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ConcurrentWritersInTwoProcessesLoseNothing) {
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
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "registry" || name == "registry.lock") << name;
    }
}

TEST(RegistryFileFormat, FormatThenParseGivesTheSameTree) {
    RegistryTree tree;
    StoredKey& key = tree.roots[1].subkey("We\x01ird%[]\xc3\xa9\xff").subkey("Child");
    key.system = true;
    key.values["n"] = StoredValue{"N\"\\\n", REG_SZ, std::string("a\0b\xff", 4)};
    key.values[""] = StoredValue{"", REG_BINARY, ""};
    const std::string text = formatRegistryText(tree);
    RegistryTree again;
    ASSERT_FALSE(parseRegistryText(text, again).has_value()) << text;
    EXPECT_EQ(formatRegistryText(again), text);
    const StoredKey* parsed = again.roots[1].findSubkey("WE\x01IRD%[]\xc3\xa9\xff");
    ASSERT_NE(parsed, nullptr);
    const StoredKey* child = parsed->findSubkey("child");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->system);
    EXPECT_FALSE(parsed->system);
    EXPECT_EQ(child->values.at("n\"\\\n").data, std::string("a\0b\xff", 4));
}

} // namespace
