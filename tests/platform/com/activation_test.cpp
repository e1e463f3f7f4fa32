// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/activation.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"
#include "platform/com/server_exports.h"
#include "platform/registry/registry.h"
#include "tests/platform/com/test_server/test_server.h"
#include "tests/support/scratch_folder.h"

using namespace kavento::com;
namespace reg = kavento::registry;
namespace fs = std::filesystem;

namespace {

// A class id that the test server does not serve. It is used for the hand-written registrations of
// the broken cases.
const Guid kUnservedClass = Guid::fromLiteral("{A31F78EA-762B-49B5-89C1-1835EEBF83BC}");

// Resolves links so that the path matches what registration stores and what the tests compare. If
// resolving fails, the path is returned as given.
std::string realPath(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? resolved : path;
}

// RTLD_NOLOAD returns a handle only when the library is already mapped and never loads it. The
// extra reference it takes is dropped at once.
bool loadedInProcess(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Each test gets a registry file of its own in a fresh folder.
class Activation : public ::testing::Test {
protected:
    // KAVENTO_REGISTRY points the registry at a file in this test's own scratch folder. The error
    // text is cleared so that text left by an earlier test cannot satisfy a check.
    void SetUp() override {
        setenv("KAVENTO_REGISTRY", (dir_ / "registry").c_str(), 1);
        serverPath_ = realPath(KAVENTO_TEST_SERVER);
        clearErrorInfo();
    }
    // Drops servers no longer in use, and clears the registering-tool flag in case an assertion
    // left a helper before it could reset it.
    void TearDown() override {
        freeUnusedLibraries();
        reg::setRegisteringTool(false);
    }

    // As the registering tool does it: load the server and call its DllRegisterServer.
    HRESULT callServerEntry(const char* entry) {
        // Both registration entries share one signature, so DllUnregisterServer is called through
        // the same function type. Registering-tool mode lasts only for the call, and closing this
        // handle drops only the reference taken here.
        void* h = dlopen(serverPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return E_FAIL;
        const auto fn = reinterpret_cast<DllRegisterServerFunc>(dlsym(h, entry));
        reg::setRegisteringTool(true);
        const HRESULT hr = fn ? fn() : E_FAIL;
        reg::setRegisteringTool(false);
        dlclose(h);
        return hr;
    }

    // Writes a class registration by hand, for the broken ones.
    void registerPath(const Guid& clsid, const std::string& path) {
        // The value is the default ("") value of CLSID\{class}\InprocServer32, the same key that
        // registration writes.
        reg::setRegisteringTool(true);
        ASSERT_EQ(reg::regSetString(reg::HKEY_CLASSES_ROOT,
                                    "CLSID\\" + clsid.toString() + "\\InprocServer32", "", path),
                  reg::ERROR_SUCCESS);
        reg::setRegisteringTool(false);
    }

    HRESULT create(const Guid& clsid, ComPtr<IDispatch>& out) { return createInstance(clsid, out); }

    // Declared before dir_ because members initialise in declaration order, and dir_ is taken from
    // scratch_.
    kavento::test::ScratchFolder scratch_{"kavento-com"};
    const fs::path dir_ = scratch_.path();
    std::string serverPath_;
};

// The server registers its own resolved path and its ProgID. Late-bound names match regardless of
// case: "add" with an int16 2 added to 40 returns the int32 42, while Add with no argument is
// refused with DISP_E_BADPARAMCOUNT.
TEST_F(Activation, RegisteredServerIsCreatedByClassAndProgIdAndCalledLateBound) {
    ASSERT_EQ(callServerEntry(kDllRegisterServer), S_OK);
    std::string path;
    ASSERT_EQ(reg::regGetString(reg::HKEY_CLASSES_ROOT,
                                "CLSID\\" + test::kTestClassId.toString() + "\\InprocServer32", "",
                                &path),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(path, serverPath_);

    Guid clsid;
    ASSERT_EQ(classIdFromProgId(std::u16string_view(u"Kavento.TestCounter"), clsid), S_OK);
    EXPECT_EQ(clsid, test::kTestClassId);

    ComPtr<IDispatch> counter;
    ASSERT_EQ(create(clsid, counter), S_OK) << takeErrorText(E_FAIL);
    ASSERT_TRUE(counter);
    ASSERT_EQ(putProperty(counter.get(), u"Value", Variant(std::int32_t{40})), S_OK);
    Variant result;
    ASSERT_EQ(callMethod(counter.get(), u"add", {Variant(std::int16_t{2})}, &result), S_OK);
    EXPECT_EQ(result, Variant(std::int32_t{42}));
    EXPECT_EQ(callMethod(counter.get(), u"Add", {}, &result), DISP_E_BADPARAMCOUNT);

    // A second object shares the loaded library.
    ComPtr<IDispatch> second;
    ASSERT_EQ(create(clsid, second), S_OK);
    // Two creations give distinct objects but only one loaded server.
    EXPECT_FALSE(sameObject(counter, second));
    EXPECT_TRUE(isServerLoaded(serverPath_));
}

// DllCanUnloadNow answers S_FALSE while an object, a held class factory or a server lock remains,
// and S_OK once all are gone. Only then does freeUnusedLibraries unmap the library.
TEST_F(Activation, ServerStaysWhileAnObjectLivesAndIsUnloadedAfterTheLastRelease) {
    ASSERT_EQ(callServerEntry(kDllRegisterServer), S_OK);
    ComPtr<IDispatch> counter;
    ASSERT_EQ(create(test::kTestClassId, counter), S_OK) << takeErrorText(E_FAIL);

    // This handle reads DllCanUnloadNow directly. It holds a reference of its own, so it is closed
    // before the final freeUnusedLibraries; otherwise the library would stay mapped and the last
    // check would fail.
    void* h = dlopen(serverPath_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    const auto canUnload = reinterpret_cast<DllCanUnloadNowFunc>(dlsym(h, kDllCanUnloadNow));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    freeUnusedLibraries();
    EXPECT_TRUE(isServerLoaded(serverPath_));

    // A class factory held by the caller keeps it too, as does a server lock.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(test::kTestClassId, IClassFactory::iid, factory.putVoid()), S_OK);
    counter.reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    // After the lock, even the released factory leaves the server in use.
    ASSERT_EQ(factory->LockServer(true), S_OK);
    factory.reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    // Unlocking needs a factory again: get one, unlock, let it go.
    ASSERT_EQ(getClassObject(test::kTestClassId, IClassFactory::iid, factory.putVoid()), S_OK);
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory.reset();
    EXPECT_EQ(canUnload(), S_OK);
    dlclose(h);

    freeUnusedLibraries();
    EXPECT_FALSE(isServerLoaded(serverPath_));
    EXPECT_FALSE(loadedInProcess(serverPath_)) << "the library is still mapped";

    // And it loads again on the next creation.
    ASSERT_EQ(create(test::kTestClassId, counter), S_OK);
    EXPECT_TRUE(isServerLoaded(serverPath_));
}

// Keeps the test server loaded and runs `hook` at the start of each of its DllGetClassObject
// calls, for as long as it lives.
class ServerHook {
public:
    // Opens its own handle and installs the hook through the server's setter. The destructor
    // removes the hook before closing the handle. ok() is false if either the load or the lookup
    // failed, and then no hook is installed.
    ServerHook(const std::string& path, void (*hook)())
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_)
            set_ = reinterpret_cast<test::TestServerHookSetter>(
                dlsym(handle_, test::kTestServerHookSetter));
        if (set_)
            set_(hook);
    }
    ~ServerHook() {
        if (set_)
            set_(nullptr);
        if (handle_)
            dlclose(handle_);
    }
    // A copy would close the same handle twice.
    ServerHook(const ServerHook&) = delete;
    ServerHook& operator=(const ServerHook&) = delete;
    bool ok() const { return set_ != nullptr; }

private:
    void* handle_ = nullptr;
    test::TestServerHookSetter set_ = nullptr;
};

// Holds the test server's DllGetClassObject until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};
Gate gate;

// Runs inside the server's DllGetClassObject. It announces its arrival, then blocks until the test
// opens the gate; the predicate guards against spurious wakeups.
void waitAtTheGate() {
    std::unique_lock lock(gate.mutex);
    gate.entered = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [] { return gate.open; });
}

// Throws from inside the server's DllGetClassObject.
void throwFromTheServer() {
    throw std::runtime_error("the server tripped");
}

// While one thread is held inside the server's DllGetClassObject, freeUnusedLibraries must not
// unload it, even though no object exists yet. The result is recorded before the gate opens, and
// every assertion comes after the join, so an early return never leaves a joinable thread behind.
TEST_F(Activation, AServerIsNotUnloadedWhileACallIsInsideIt) {
    ASSERT_EQ(callServerEntry(kDllRegisterServer), S_OK);
    // The hook's own handle keeps the code mapped, so an early unload shows in the table.
    auto hook = std::make_unique<ServerHook>(serverPath_, &waitAtTheGate);
    ASSERT_TRUE(hook->ok());

    ComPtr<IClassFactory> factory;
    HRESULT got = E_FAIL;
    std::thread caller(
        [&] { got = getClassObject(test::kTestClassId, IClassFactory::iid, factory.putVoid()); });
    {
        std::unique_lock lock(gate.mutex);
        // Blocks until the server thread is inside the hook.
        gate.changed.wait(lock, [] { return gate.entered; });
    }
    // The server has no object yet and would say it can go; the call inside it keeps it.
    freeUnusedLibraries();
    const bool loadedDuringTheCall = isServerLoaded(serverPath_);
    {
        const std::lock_guard lock(gate.mutex);
        // open is set under the mutex so the waiting thread cannot miss it. The notification
        // follows after the lock is released.
        gate.open = true;
    }
    gate.changed.notify_all();
    caller.join();
    hook.reset();
    EXPECT_TRUE(loadedDuringTheCall);
    ASSERT_EQ(got, S_OK);
    ASSERT_TRUE(factory);
    ComPtr<IDispatch> counter;
    EXPECT_EQ(factory->CreateInstance(nullptr, IDispatch::iid, counter.putVoid()), S_OK);
    counter.reset();
    factory.reset();
    freeUnusedLibraries();
    EXPECT_FALSE(isServerLoaded(serverPath_));
}

// An exception thrown in the server must not escape into the caller. It becomes E_FAIL with the
// exception's message in the error text. The hook is removed at the end of the inner scope, so the
// next creation succeeds.
TEST_F(Activation, AnExceptionLeavingAServerBecomesAStatusWithItsText) {
    ASSERT_EQ(callServerEntry(kDllRegisterServer), S_OK);
    ComPtr<IDispatch> object;
    HRESULT hr = S_OK;
    {
        const ServerHook hook(serverPath_, &throwFromTheServer);
        ASSERT_TRUE(hook.ok());
        EXPECT_NO_THROW(hr = create(test::kTestClassId, object));
    }
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(object);
    EXPECT_NE(takeErrorText(E_FAIL).find("the server tripped"), std::string::npos);
    // The server is still usable afterwards.
    EXPECT_EQ(create(test::kTestClassId, object), S_OK);
}

// An unlock without a matching lock is refused with E_UNEXPECTED and leaves the count unchanged,
// so the live object still holds the server. Each lock can be given back exactly once, after which
// the server unloads normally.
TEST_F(Activation, UnlockingAServerThatNobodyLockedIsRefused) {
    ASSERT_EQ(callServerEntry(kDllRegisterServer), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(test::kTestClassId, IClassFactory::iid, factory.putVoid()), S_OK);
    ComPtr<IDispatch> counter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::iid, counter.putVoid()), S_OK);
    EXPECT_EQ(factory->LockServer(false), E_UNEXPECTED);
    EXPECT_NE(takeErrorText(E_UNEXPECTED).find("without a lock"), std::string::npos);
    factory.reset();
    // The live object still holds the server: a refused unlock took nothing away.
    freeUnusedLibraries();
    EXPECT_TRUE(isServerLoaded(serverPath_));
    // Called without a result pointer, since only the status matters here.
    ASSERT_EQ(callMethod(counter.get(), u"Add", {Variant(std::int32_t{1})}), S_OK);

    // A lock taken is given back once, and once only.
    ASSERT_EQ(getClassObject(test::kTestClassId, IClassFactory::iid, factory.putVoid()), S_OK);
    EXPECT_EQ(factory->LockServer(true), S_OK);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    EXPECT_EQ(factory->LockServer(false), E_UNEXPECTED);
    factory.reset();
    counter.reset();
    freeUnusedLibraries();
    EXPECT_FALSE(isServerLoaded(serverPath_)) << "the count came back to nothing";
}

// Asking the creation path for IClassFactory yields E_NOINTERFACE and leaves the pointer empty. A
// non-null outer object is refused with CLASS_E_NOAGGREGATION, and the out pointer, preset to 1,
// must be cleared to null.
TEST_F(Activation, FactoryRefusesAggregationAndUnknownInterfaces) {
    ASSERT_EQ(callServerEntry(kDllRegisterServer), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(createInstance(test::kTestClassId, IClassFactory::iid, factory.putVoid()),
              E_NOINTERFACE);
    EXPECT_FALSE(factory);
    ASSERT_EQ(getClassObject(test::kTestClassId, IClassFactory::iid, factory.putVoid()), S_OK);
    ComPtr<IDispatch> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::iid, outer.putVoid()), S_OK);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.get(), IDispatch::iid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
}

// Each case rewrites the one registration of kUnservedClass, except "unregistered", which uses a
// class that is never written. In the table, an empty path means no registration and "-" means an
// empty registered path. Every error text must name either the class or the file.
TEST_F(Activation, BrokenRegistrationsFailWithAClearText) {
    std::ofstream(dir_ / "notes.txt") << "not a library\n";
    const Guid missing = Guid::fromLiteral("{3BC5CE96-2789-42DF-A990-1C859CAF8514}");
    struct Case {
        const char* what;
        std::string path; // empty: leave the class unregistered
        HRESULT expected;
        std::string textHas;
    };
    const Case cases[] = {
        {"unregistered", "", REGDB_E_CLASSNOTREG, "is not registered"},
        {"missing file", (dir_ / "gone.so").string(), CO_E_DLLNOTFOUND, "does not exist"},
        {"folder", dir_.string(), CO_E_DLLNOTFOUND, "does not exist"},
        {"text file", (dir_ / "notes.txt").string(), CO_E_ERRORINDLL, "cannot be loaded"},
        {"library without entry points", realPath(KAVENTO_COM_LIBRARY), CO_E_ERRORINDLL,
         "has no DllGetClassObject"},
        {"relative path", "kavento_com_test_server.so", REGDB_E_CLASSNOTREG,
         "not an absolute path"},
        {"empty path", "-", REGDB_E_CLASSNOTREG, "not an absolute path"},
        {"server without the class", serverPath_, CLASS_E_CLASSNOTAVAILABLE,
         "does not provide the class"},
    };
    for (const Case& c : cases) {
        // The unregistered case must use a class id that no other case writes.
        const Guid clsid = c.path.empty() ? missing : kUnservedClass;
        const std::string registered = c.path == "-" ? "" : c.path;
        if (!c.path.empty())
            registerPath(clsid, registered);
        ComPtr<IDispatch> object;
        EXPECT_EQ(create(clsid, object), c.expected) << c.what;
        EXPECT_FALSE(object) << c.what;
        const std::string text = takeErrorText(c.expected);
        EXPECT_NE(text.find(c.textHas), std::string::npos) << c.what << ": " << text;
        const bool namesClass = text.find(clsid.toString()) != std::string::npos;
        const bool namesFile = !registered.empty() && text.find(registered) != std::string::npos;
        EXPECT_TRUE(namesClass || namesFile)
            << c.what << ": names neither class nor file: " << text;
    }
    // The text file was refused and must not stay loaded.
    EXPECT_FALSE(isServerLoaded((dir_ / "notes.txt").string()));
}

TEST_F(Activation, ServersOthersCouldHaveChangedAreNotLoaded) {
    // Copies of the test server in folders of every kind.
    const auto place = [&](const std::string& folder, mode_t folderMode, mode_t fileMode) {
        const fs::path where = dir_ / folder;
        fs::create_directories(where);
        const fs::path file = where / "server.so";
        fs::copy_file(serverPath_, file, fs::copy_options::overwrite_existing);
        EXPECT_EQ(::chmod(file.c_str(), fileMode), 0);
        EXPECT_EQ(::chmod(where.c_str(), folderMode), 0);
        return file.string();
    };
    const std::string safe = place("safe", 0755, 0755);
    const std::string openFolder = place("open", 0777, 0755);
    // Group write (0775) is refused as well as write by anyone.
    const std::string groupFolder = place("group", 0775, 0755);
    const std::string openFile = place("file", 0755, 0666);
    // A sticky folder anyone may write (as /tmp) holding a folder of ours is fine.
    const std::string sticky = place("sticky", 01777, 0755);
    // A link that lies in a folder anyone may write is refused, even though it points to the safe
    // copy; the error text names that folder.
    fs::create_directories(dir_ / "open-links");
    ASSERT_EQ(::chmod((dir_ / "open-links").c_str(), 0777), 0);
    fs::create_symlink(safe, dir_ / "open-links" / "server.so");
    fs::create_directories(dir_ / "links");
    // A path that passes through a link to the open folder is refused, and the error text names
    // the folder it leads to.
    fs::create_symlink(dir_ / "open", dir_ / "links" / "to-open");
    struct Case {
        const char* what;
        std::string path;
        std::string textHas; // empty: loads
    };
    std::vector<Case> cases = {
        {"safe folder", safe, ""},
        {"sticky folder", sticky, ""},
        {"folder anyone may write", openFolder, "may be written by others (mode 0777)"},
        {"folder its group may write", groupFolder, "may be written by others (mode 0775)"},
        {"file anyone may write", openFile, "may be written by others (mode 0666)"},
        {"link in a folder anyone may write", (dir_ / "open-links" / "server.so").string(),
         "open-links\" may be written by others"},
        {"link to a folder anyone may write", (dir_ / "links" / "to-open" / "server.so").string(),
         "open\" may be written by others"},
    };
    // Only root can hand the file to uid 65534, so this case runs only as root.
    if (::geteuid() == 0) {
        const std::string foreign = place("foreign", 0755, 0755);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({"file of another user", foreign, "belongs to another user (uid 65534)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case re-registers the test class. An object that was created goes out of scope at
        // the end of its turn.
        registerPath(test::kTestClassId, c.path);
        ComPtr<IDispatch> object;
        const HRESULT hr = create(test::kTestClassId, object);
        if (c.textHas.empty()) {
            EXPECT_EQ(hr, S_OK) << takeErrorText(hr);
            continue;
        }
        EXPECT_EQ(hr, E_ACCESSDENIED);
        EXPECT_FALSE(object);
        const std::string text = takeErrorText(hr);
        EXPECT_NE(text.find(c.textHas), std::string::npos) << text;
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_FALSE(isServerLoaded(c.path));
    }
    ::chmod((dir_ / "sticky").c_str(), 0755); // so that the scratch folder can go
}

// An unregistered ProgID gives REGDB_E_CLASSNOTREG and the error text names it. A malformed one
// gives CO_E_CLASSSTRING before any lookup: an empty name, a backslash path, "..", a leading digit
// or a space. A registered ProgID whose CLSID value is not a GUID gives the same status.
TEST_F(Activation, ProgIdsResolveOnlyWhenWellFormedAndRegistered) {
    Guid clsid;
    EXPECT_EQ(classIdFromProgId(std::string_view("Kavento.TestCounter"), clsid),
              REGDB_E_CLASSNOTREG);
    EXPECT_NE(takeErrorText(REGDB_E_CLASSNOTREG).find("Kavento.TestCounter"), std::string::npos);
    // A ProgID must not reach other keys of the registry.
    for (const char* bad :
         {"", "CLSID\\{2A876625-A534-414A-83FC-E079DDC0827E}", "..\\x", "1abc", "a b"}) {
        EXPECT_EQ(classIdFromProgId(std::string_view(bad), clsid), CO_E_CLASSSTRING) << bad;
    }
    reg::setRegisteringTool(true);
    ASSERT_EQ(reg::regSetString(reg::HKEY_CLASSES_ROOT, "Kavento.Broken\\CLSID", "", "{nope}"),
              reg::ERROR_SUCCESS);
    reg::setRegisteringTool(false);
    EXPECT_EQ(classIdFromProgId(std::string_view("Kavento.Broken"), clsid), CO_E_CLASSSTRING);
}

// Unregistering removes both the ProgID and the whole CLSID key, so neither lookup nor creation
// finds the class.
TEST_F(Activation, UnregisteringRemovesTheClassAndItsProgId) {
    ASSERT_EQ(callServerEntry(kDllRegisterServer), S_OK);
    ASSERT_EQ(callServerEntry(kDllUnregisterServer), S_OK);
    Guid clsid;
    EXPECT_EQ(classIdFromProgId(std::string_view(test::kTestProgId), clsid), REGDB_E_CLASSNOTREG);
    ComPtr<IDispatch> object;
    EXPECT_EQ(create(test::kTestClassId, object), REGDB_E_CLASSNOTREG);
    reg::HKey key = 0;
    EXPECT_EQ(reg::regOpenKeyEx(reg::HKEY_CLASSES_ROOT,
                                ("CLSID\\" + test::kTestClassId.toString()).c_str(), 0,
                                reg::KEY_READ, &key),
              reg::ERROR_FILE_NOT_FOUND);
    // Unregistering twice is no error.
    EXPECT_EQ(callServerEntry(kDllUnregisterServer), S_OK);
}

// DllRegisterServer succeeds only in registering-tool mode. Otherwise it returns SELFREG_E_CLASS
// with "access denied" in the error text.
TEST_F(Activation, RegistrationNeedsARegisteringTool) {
    void* h = dlopen(serverPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    const auto fn = reinterpret_cast<DllRegisterServerFunc>(dlsym(h, kDllRegisterServer));
    ASSERT_NE(fn, nullptr);
    reg::setRegisteringTool(true);
    ASSERT_EQ(fn(), S_OK);
    reg::setRegisteringTool(false);
    // An ordinary process may read the class but not change it.
    EXPECT_EQ(fn(), SELFREG_E_CLASS);
    EXPECT_NE(takeErrorText(SELFREG_E_CLASS).find("access denied"), std::string::npos);
    dlclose(h);
}

} // namespace
