// SPDX-License-Identifier: GPL-3.0-or-later
// The library file itself: its exports, its resources, its registration and its unloading.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QImage>

#include "headtitle/head_title_interface.h"
#include "headtitle/identity.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/server_exports.h"
#include "platform/registry/registry.h"
#include "tests/headtitle/elf_file.h"
#include "tests/headtitle/library_fixture.h"

using namespace kavento;
using namespace kavento::headtitle;
using namespace kavento::headtitle::test;
namespace reg = kavento::registry;

namespace {

// Reads four bytes as a little-endian value, e.g. 36 00 00 00 gives 54; the top byte is widened
// first because an int shifted left by 24 overflows once that byte is 0x80 or more. The caller
// keeps at + 3 inside b.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Two-byte counterpart of le32, with the same bounds rule.
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The exact set comparison fails on any extra or missing defined dynamic symbol, so the library
// must export these four names and nothing else.
TEST(Library, ExportsExactlyTheFourEntryPoints) {
    const ProgramRun nm =
        runProgram({"nm", "-D", "--defined-only", ControlRegistry::controlLibraryPath()});
    ASSERT_EQ(nm.exitCode, 0) << nm.out;
    std::set<std::string> names;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        // "address type name"
        const std::size_t space = line.rfind(' ');
        // Each nm line ends in the symbol name, so everything after the last space is kept; a line
        // with no space is skipped.
        if (space != std::string::npos)
            names.insert(line.substr(space + 1));
    }
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                            "DllRegisterServer", "DllUnregisterServer"}))
        << nm.out;
}

TEST(Library, CarriesTheToolboxBitmapAsA16By15FourBitBmp) {
    const auto bmp = readElfSection(ControlRegistry::controlLibraryPath(), ".rsrc.BITMAP.30000");
    ASSERT_TRUE(bmp) << "no bitmap resource 30000";
    const std::vector<std::uint8_t>& b = *bmp;
    // 54 bytes is the 14-byte file header plus the 40-byte information header, the least that
    // every offset read below needs.
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // The size stored at offset 2 must equal the section length, so the resource carries no
    // trailing bytes.
    EXPECT_EQ(le32(b, 2), b.size()) << "file size";
    const std::uint32_t pixels = le32(b, 10);
    EXPECT_EQ(le32(b, 14), 40u) << "information header";
    EXPECT_EQ(le32(b, 18), 16u) << "width";
    EXPECT_EQ(le32(b, 22), 15u) << "height";
    EXPECT_EQ(le16(b, 26), 1u) << "planes";
    EXPECT_EQ(le16(b, 28), 4u) << "bits per pixel";
    EXPECT_EQ(le32(b, 30), 0u) << "uncompressed";
    // Rows of 16 four-bit pixels are 8 bytes, already a multiple of 4.
    EXPECT_EQ(pixels, 14u + 40u + 16u * 4u);
    // Pixel data starts at 118, after both headers and 16 four-byte palette entries, and 15 rows
    // of 8 bytes bring the whole file to 238 bytes.
    EXPECT_EQ(b.size(), pixels + 8u * 15u);

    // Each palette entry is stored blue, green, red, then a reserved byte; the loop reassembles
    // the first three as 0xRRGGBB and compares them with this table in order.
    const std::uint32_t standard[16] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    for (int i = 0; i < 16; ++i) {
        const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
        EXPECT_EQ(static_cast<std::uint32_t>(b[at + 2] << 16 | b[at + 1] << 8 | b[at]), standard[i])
            << "palette entry " << i;
    }

    // A reader of pictures takes it, and sees the blue title bar over a white window.
    const QImage image = QImage::fromData(
        QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())),
        "BMP");
    // Decoding through Qt checks the bytes as a picture reader sees them, so a header the field
    // checks above missed would give a null or wrongly sized image.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 15));
    // QImage counts y from the top, so these points are taken in display order, not in the
    // bottom-up order the rows are stored in.
    EXPECT_EQ(image.pixelColor(7, 2), QColor(0x00, 0x00, 0x80));
    EXPECT_EQ(image.pixelColor(7, 9), QColor(0xFF, 0xFF, 0xFF));
}

TEST(Library, CarriesTheVersionResource) {
    const auto section = readElfSection(ControlRegistry::controlLibraryPath(), ".rsrc.VERSION.1");
    ASSERT_TRUE(section);
    std::string text(section->begin(), section->end());
    // Cuts the text at its first NUL, dropping any zero padding the section carries after the
    // entries.
    text.resize(std::strlen(text.c_str()));
    std::map<std::string, std::string> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        // Every line before the NUL must be key=value; the value may be empty, as
        // OLESelfRegister's is, and a repeated key keeps its last value.
        ASSERT_NE(eq, std::string::npos) << line;
        entries[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"FileVersion", "1.0.0.0"},
                                                           {"ProductVersion", "1.0.0.0"},
                                                           {"InternalName", "Wimbrel"},
                                                           {"OriginalFilename", "Wimbrel.ocx"},
                                                           {"OLESelfRegister", ""}}));
}

using Registration = TempRegistry;

// Returns the file's bytes unchanged, or an empty string if it cannot be opened; the tests compare
// these snapshots byte for byte.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks only under HKEY_CLASSES_ROOT and treats any failure to open for reading as absence; the
// handle is closed before returning true.
bool keyExists(const std::string& key) {
    reg::HKey h = 0;
    if (reg::regOpenKeyEx(reg::HKEY_CLASSES_ROOT, key.c_str(), 0, reg::KEY_READ, &h) !=
        reg::ERROR_SUCCESS)
        return false;
    reg::regCloseKey(h);
    return true;
}

TEST_F(Registration, WritesTheEntriesOfAControlAndRemovesExactlyThem) {
    // Someone else's registrations beside ours, which must stay as they are.
    reg::setRegisteringTool(true);
    // These foreign keys sit under the same CLSID, TypeLib and Interface roots that the control
    // uses, so an unregistration that deletes too much, or prunes a shared parent, changes the
    // file and fails the comparison with before.
    const std::string other = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    for (const std::string& key : {"CLSID\\" + other + "\\InprocServer32", "TypeLib\\" + other,
                                   "Interface\\" + other, std::string("Other.Thing\\CLSID")})
        ASSERT_EQ(reg::regSetString(reg::HKEY_CLASSES_ROOT, key, "", "/opt/other.so"),
                  reg::ERROR_SUCCESS);
    reg::setRegisteringTool(false);
    // Snapshot taken once the foreign keys exist and the flag is off; unregistering must bring the
    // file back to exactly these bytes.
    const std::string before = readFile(registryFile());

    const ProgramRun run = ControlRegistry::registerControl();
    ASSERT_EQ(run.exitCode, 0) << run.out;

    const std::string path = ControlRegistry::controlLibraryPath();
    // Everything before the last slash, e.g. /opt/w/Wimbrel.ocx gives /opt/w, expected below as
    // HELPDIR.
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string cls = "CLSID\\{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}";
    const std::string lib = "TypeLib\\{18FFCAF0-A194-4D71-BDC1-3718D118875B}\\1.0";
    const std::string itf = "Interface\\{3F68E315-0FFE-4702-8484-2DFEB80700C7}";
    const std::string src = "Interface\\{F1F0FD4C-1F0B-4B74-A2E5-34F618B44FF3}";
    const std::string libId = "{18FFCAF0-A194-4D71-BDC1-3718D118875B}";
    struct Expected {
        std::string key, name, value;
    };
    // Each entry is key, value name and data; an empty name means the key's default value.
    const Expected expected[] = {
        {cls, "", "Wimbrel.HeadTitle"},
        {cls + "\\InprocServer32", "", path},
        {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {cls + "\\ProgID", "", "Wimbrel.HeadTitle"},
        {cls + "\\MiscStatus", "", "0"},
        {cls + "\\MiscStatus\\1", "", "197009"}, // 0x30191
        {cls + "\\ToolboxBitmap32", "", path + ", 30000"},
        {cls + "\\TypeLib", "", libId},
        {cls + "\\Version", "", "1.0"},
        {"Wimbrel.HeadTitle", "", "Wimbrel.HeadTitle"},
        {"Wimbrel.HeadTitle\\CLSID", "", "{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}"},
        {lib, "", "Wimbrel"},
        {lib + "\\0\\linux", "", path},
        {lib + "\\FLAGS", "", "0"},
        {lib + "\\HELPDIR", "", folder},
        {itf, "", "_HeadTitle"},
        {itf + "\\TypeLib", "", libId},
        {itf + "\\TypeLib", "Version", "1.0"},
        {src, "", "__HeadTitle"},
        {src + "\\TypeLib", "", libId},
        {src + "\\TypeLib", "Version", "1.0"},
    };
    // EXPECT rather than ASSERT, so one run reports every wrong or missing entry, each tagged with
    // its key and name.
    for (const Expected& e : expected) {
        std::string value;
        EXPECT_EQ(reg::regGetString(reg::HKEY_CLASSES_ROOT, e.key, e.name, &value),
                  reg::ERROR_SUCCESS)
            << e.key << " " << e.name;
        EXPECT_EQ(value, e.value) << e.key << " " << e.name;
    }
    EXPECT_TRUE(keyExists(cls + "\\Control"));
    com::Guid clsid;
    // Resolving the ProgID back to a class id checks that the ProgID and CLSID entries work
    // together through the activation code, not only as stored strings.
    ASSERT_EQ(com::classIdFromProgId(std::string_view("Wimbrel.HeadTitle"), clsid), com::S_OK);
    EXPECT_EQ(clsid, kClassId);

    // Registering again changes nothing; unregistering leaves the registry as it was.
    const std::string registered = readFile(registryFile());
    ASSERT_EQ(ControlRegistry::registerControl().exitCode, 0);
    // A second registration must produce the same bytes, neither duplicating nor reordering
    // entries.
    EXPECT_EQ(readFile(registryFile()), registered);
    const ProgramRun undo = ControlRegistry::registerControl(true);
    ASSERT_EQ(undo.exitCode, 0) << undo.out;
    EXPECT_EQ(readFile(registryFile()), before);
    // With the keys gone, the ProgID no longer resolves and the lookup reports the class as not
    // registered.
    EXPECT_EQ(com::classIdFromProgId(std::string_view("Wimbrel.HeadTitle"), clsid),
              com::REGDB_E_CLASSNOTREG);
    // A second unregistration finds nothing to remove and is no error.
    EXPECT_EQ(ControlRegistry::registerControl(true).exitCode, 0);
}

// Unregistering removes only what belongs to version 1.0: a sibling version under the same TypeLib
// key, and an interface whose TypeLib Version names another version, stay in place.
TEST_F(Registration, UnregisteringKeepsOtherVersionsOfTheTypeLibrary) {
    ASSERT_EQ(ControlRegistry::registerControl().exitCode, 0);
    // A later version of the library registered beside this one, taking the source interface
    // over.
    const std::string lib = "TypeLib\\{18FFCAF0-A194-4D71-BDC1-3718D118875B}";
    const std::string src = "Interface\\{F1F0FD4C-1F0B-4B74-A2E5-34F618B44FF3}";
    reg::setRegisteringTool(true);
    ASSERT_EQ(reg::regSetString(reg::HKEY_CLASSES_ROOT, lib + "\\2.0", "", "Wimbrel 2"),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(reg::regSetString(reg::HKEY_CLASSES_ROOT, lib + "\\2.0\\0\\linux", "",
                                "/opt/wimbrel2/Wimbrel.ocx"),
              reg::ERROR_SUCCESS);
    // Repointing the source interface at 2.0 makes it the other version's entry, so the
    // unregistration below must leave it.
    ASSERT_EQ(reg::regSetString(reg::HKEY_CLASSES_ROOT, src + "\\TypeLib", "Version", "2.0"),
              reg::ERROR_SUCCESS);
    reg::setRegisteringTool(false);

    const ProgramRun undo = ControlRegistry::registerControl(true);
    ASSERT_EQ(undo.exitCode, 0) << undo.out;
    EXPECT_FALSE(keyExists(lib + "\\1.0"));
    EXPECT_FALSE(keyExists("Interface\\{3F68E315-0FFE-4702-8484-2DFEB80700C7}"));
    std::string value;
    EXPECT_EQ(reg::regGetString(reg::HKEY_CLASSES_ROOT, lib + "\\2.0\\0\\linux", "", &value),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(value, "/opt/wimbrel2/Wimbrel.ocx");
    EXPECT_EQ(reg::regGetString(reg::HKEY_CLASSES_ROOT, src + "\\TypeLib", "Version", &value),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(value, "2.0");

    // With that version gone too, registering and unregistering this one leaves no key behind.
    reg::setRegisteringTool(true);
    // With 2.0 gone, the registration below rewrites the source interface for this version, so the
    // unregistration after it must remove that key and the TypeLib key it leaves empty.
    ASSERT_EQ(reg::regDeleteTree(reg::HKEY_CLASSES_ROOT, (lib + "\\2.0").c_str()),
              reg::ERROR_SUCCESS);
    reg::setRegisteringTool(false);
    ASSERT_EQ(ControlRegistry::registerControl().exitCode, 0);
    ASSERT_EQ(ControlRegistry::registerControl(true).exitCode, 0);
    EXPECT_FALSE(keyExists(lib));
    EXPECT_FALSE(keyExists(src));
}

// DllRegisterServer is called directly through dlsym, so the registration runs inside this process
// with the registering-tool flag off, not through ControlRegistry::registerControl.
TEST_F(Registration, AFailedRegistrationTakesBackWhatItWrote) {
    // An interface key that a registering tool wrote cannot be changed by an ordinary process,
    // so a registration from one fails after the class entries are written.
    reg::setRegisteringTool(true);
    ASSERT_EQ(reg::regSetString(reg::HKEY_CLASSES_ROOT,
                                "Interface\\{3F68E315-0FFE-4702-8484-2DFEB80700C7}", "", "taken"),
              reg::ERROR_SUCCESS);
    reg::setRegisteringTool(false);

    // RTLD_NOW resolves every symbol at load so a missing one fails here, and RTLD_LOCAL keeps the
    // library's symbols out of resolution for libraries loaded later.
    void* handle = dlopen(ControlRegistry::controlLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    const auto registerServer =
        reinterpret_cast<com::DllRegisterServerFunc>(dlsym(handle, com::kDllRegisterServer));
    ASSERT_NE(registerServer, nullptr);
    EXPECT_TRUE(com::FAILED(registerServer()));
    dlclose(handle);

    // Each key the failed registration wrote before reaching the interface is gone again: the
    // CLSID, the ProgID and the TypeLib.
    EXPECT_FALSE(keyExists("CLSID\\{56675E7D-3A7F-4875-9C78-CFB885B4CFDE}"));
    EXPECT_FALSE(keyExists("Wimbrel.HeadTitle"));
    EXPECT_FALSE(keyExists("TypeLib\\{18FFCAF0-A194-4D71-BDC1-3718D118875B}"));
    std::string value;
    EXPECT_EQ(reg::regGetString(reg::HKEY_CLASSES_ROOT,
                                "Interface\\{3F68E315-0FFE-4702-8484-2DFEB80700C7}", "", &value),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(value, "taken") << "what was there before stays";
}

using Unloading = TempRegistry;

// getClassObject goes through the activation table, which loads the server; the library's own
// exports are then reached with dlsym to ask it directly whether it may unload.
TEST_F(Unloading, CanUnloadOnlyWhenNoObjectFactoryOrLockIsLeft) {
    ASSERT_EQ(ControlRegistry::registerControl().exitCode, 0);
    const std::string path = ControlRegistry::controlLibraryPath();

    com::ComPtr<com::IClassFactory> factory;
    ASSERT_EQ(com::getClassObject(kClassId, com::IClassFactory::iid, factory.putVoid()), com::S_OK);
    // RTLD_NOLOAD returns a handle only for a library already in the process, which shows the
    // activation loaded this same file; that handle adds a reference the dlclose below gives back.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const auto canUnloadNow =
        reinterpret_cast<com::DllCanUnloadNowFunc>(dlsym(handle, com::kDllCanUnloadNow));
    const auto getClassObject =
        reinterpret_cast<com::DllGetClassObjectFunc>(dlsym(handle, com::kDllGetClassObject));
    ASSERT_NE(canUnloadNow, nullptr);
    ASSERT_NE(getClassObject, nullptr);
    dlclose(handle); // the activation table keeps it loaded

    // Presets the out pointer to a non-null address so the check below shows the failing call
    // cleared it rather than leaving it untouched.
    void* object = &handle;
    // A class id the library does not serve is refused with CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(getClassObject(com::Guid::fromLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"),
                             com::IClassFactory::iid, &object),
              com::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    com::ComPtr<IHeadTitle> control;
    ASSERT_EQ(factory->CreateInstance(nullptr, IHeadTitle::iid, control.putVoid()), com::S_OK);
    EXPECT_EQ(canUnloadNow(), com::S_FALSE) << "a factory and a control are alive";
    factory.reset();
    EXPECT_EQ(canUnloadNow(), com::S_FALSE) << "the control is alive";
    // While DllCanUnloadNow answers S_FALSE, freeing unused libraries must keep the server loaded.
    com::freeUnusedLibraries();
    EXPECT_TRUE(com::isServerLoaded(path));

    ASSERT_EQ(com::getClassObject(kClassId, com::IClassFactory::iid, factory.putVoid()), com::S_OK);
    // A lock counts like a live object: it outlasts both the factory that set it and the control,
    // so the server stays busy.
    ASSERT_EQ(factory->LockServer(true), com::S_OK);
    factory.reset();
    control.reset();
    EXPECT_EQ(canUnloadNow(), com::S_FALSE) << "the server is locked";
    // Any factory can release the lock; a fresh one is taken and dropped again, so only the lock
    // was holding the count above zero.
    ASSERT_EQ(com::getClassObject(kClassId, com::IClassFactory::iid, factory.putVoid()), com::S_OK);
    ASSERT_EQ(factory->LockServer(false), com::S_OK);
    factory.reset();
    EXPECT_EQ(canUnloadNow(), com::S_OK) << "the last object is gone";

    // And it really goes: nothing of the library is left in reach.
    com::freeUnusedLibraries();
    // Once S_OK is answered, freeUnusedLibraries unloads the server; a NOLOAD open returning null
    // shows the file is no longer mapped, and a stray handle is closed to balance its reference.
    EXPECT_FALSE(com::isServerLoaded(path));
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr);
    if (handle)
        dlclose(handle);
}

} // namespace
