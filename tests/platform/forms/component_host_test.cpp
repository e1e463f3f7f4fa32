// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"
#include "platform/com/server_exports.h"
#include "platform/forms/component_host.h"
#include "platform/forms/form.h"
#include "platform/forms/picture_box.h"
#include "platform/registry/registry.h"
#include "tests/platform/forms/test_component/test_component.h"
#include "tests/support/scratch_folder.h"

using namespace kavento::forms;
using namespace kavento::com;
namespace reg = kavento::registry;
namespace fs = std::filesystem;

namespace {

// Falls back to the given path when realpath fails; the same resolved path is later used to ask
// whether the server is still loaded.
std::string realPath(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? resolved : path;
}

// A fresh registry with the test panel registered, as the registering tool would do it.
class Hosting : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the registry at the scratch folder, so every test starts from a registry holding
        // only this registration.
        setenv("KAVENTO_REGISTRY", (dir_ / "registry").c_str(), 1);
        void* h = dlopen(realPath(KAVENTO_TEST_COMPONENT).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr) << dlerror();
        const auto registerServer =
            reinterpret_cast<DllRegisterServerFunc>(dlsym(h, kDllRegisterServer));
        // The registering-tool flag is on only around the export's call, and cleared before any
        // test code runs.
        reg::setRegisteringTool(true);
        ASSERT_EQ(registerServer(), S_OK);
        reg::setRegisteringTool(false);
        dlclose(h);
    }
    // The form goes first so its hosted components are released; only then can freeUnusedLibraries
    // unload a server with no live objects.
    void TearDown() override {
        form.reset();
        freeUnusedLibraries();
    }

    // Creates the test control as "HeadTitle1"; error and bag stay optional, so the same helper
    // serves both the success and the failure tests.
    ComponentHost* host(ComponentError* error = nullptr, IPropertyBag* bag = nullptr) {
        return ComponentHost::create(*form, u"HeadTitle1", test::kTestControlId, error, nullptr,
                                     bag);
    }
    static std::u16string text(IDispatch* d, std::u16string_view name) {
        Variant v;
        EXPECT_EQ(getProperty(d, name, v), S_OK)
            << QString::fromStdU16String(std::u16string(name)).toStdString();
        // A value that is not text gives "<no text>", so the comparison fails visibly instead of
        // dereferencing nothing.
        return v.asString() ? *v.asString() : u"<no text>";
    }

    // The scratch folder is declared before dir_, so it exists when dir_ takes its path.
    kavento::test::ScratchFolder scratch_{"kavento-forms"};
    const fs::path dir_ = scratch_.path();
    // Held by pointer so a test can destroy the form before the fixture ends.
    std::unique_ptr<Form> form = std::make_unique<Form>(u"Form1");
};

TEST_F(Hosting, SiteFirstThenTheDesignThenTheDefaultSize) {
    ComponentHost* h = host();
    ASSERT_NE(h, nullptr);
    // The component's Log records calls in the order it received them: site first, then initNew
    // when no design is given, then the default extent of 1695 by 2865 twips, that is 113 by 191
    // pixels.
    EXPECT_EQ(text(h->dispatch().get(), u"Log"), u"site;initNew;extent 1695x2865;");
    EXPECT_EQ(h->width(), 1695.0f);
    EXPECT_EQ(h->height(), 2865.0f);
    // The component's surface is a child of the host's widget.
    EXPECT_EQ(h->surface()->parentWidget(), h->widget());
    EXPECT_EQ(form->controls(), (std::vector<Control*>{h}));

    // A stored design is loaded, after the site.
    const auto bag = makeObject<MemoryPropertyBag>();
    bag->write(u"Caption", Variant(u"快速定位"));
    ComponentHost* restored = ComponentHost::create(*form, u"HeadTitle2", test::kTestControlId,
                                                    nullptr, nullptr, bag.get());
    ASSERT_NE(restored, nullptr);
    // With a stored design, load takes the place of initNew, still after the site.
    EXPECT_EQ(text(restored->dispatch().get(), u"Log"), u"site;load;extent 1695x2865;");
    EXPECT_EQ(text(restored->dispatch().get(), u"Caption"), u"快速定位");
}

TEST_F(Hosting, TheExtenderAnswersForTheHostAndPassesTheRestOn) {
    ComponentHost* h = host();
    ASSERT_NE(h, nullptr);
    h->setTag(u"Love");
    IDispatch* extender = h->dispatch().get();

    // What the component reads of its host, through its site.
    EXPECT_EQ(text(extender, u"HostName"), u"HeadTitle1");
    EXPECT_EQ(text(extender, u"HostTag"), u"Love");
    EXPECT_EQ(text(extender, u"HostFormName"), u"Form1");
    Variant container;
    ASSERT_EQ(getProperty(extender, u"Container", container), S_OK);
    EXPECT_TRUE(sameObject(*container.asDispatch(), form->dispatch()));

    // The component's own members, reached through the extender.
    ASSERT_EQ(putProperty(extender, u"caption", Variant(u"智能换乘")), S_OK);
    EXPECT_EQ(text(h->component().get(), u"Caption"), u"智能换乘");
    DispId id = 0;
    ASSERT_EQ(extender->GetIDsOfNames(u"Caption", &id), S_OK);
    // GetIDsOfNames passes on the component's own identifier instead of mapping it to one of the
    // extender's.
    EXPECT_EQ(id, test::kCaptionId) << "the component's own identifier";
    EXPECT_EQ(putProperty(extender, u"NoSuchThing", Variant(1)), DISP_E_UNKNOWNNAME);

    // Its change is recorded, as a designing host would save it.
    EXPECT_EQ(h->propertyChanges(), (std::vector<PropertyChange>{{test::kCaptionId, u"Caption"}}));
    const auto bag = makeObject<MemoryPropertyBag>();
    ASSERT_EQ(h->saveDesign(bag.get()), S_OK);
    // The saved design holds only the one changed property.
    EXPECT_EQ(bag->names(), (std::vector<std::u16string>{u"Caption"}));

    // Found among the form's controls as the extender.
    Variant byName;
    Variant controls;
    ASSERT_EQ(getProperty(form->dispatch().get(), u"Controls", controls), S_OK);
    // Looking the control up by name in the form's Controls collection gives the extender, the
    // same object as dispatch().
    ASSERT_EQ(callMethod(controls.asDispatch()->get(), u"Item", {Variant(u"HeadTitle1")}, &byName),
              S_OK);
    EXPECT_TRUE(sameObject(*byName.asDispatch(), h->dispatch()));
}

TEST_F(Hosting, SizeUserModeAndContainedControls) {
    ComponentHost* h = host();
    ASSERT_NE(h, nullptr);
    IDispatch* extender = h->dispatch().get();
    ASSERT_EQ(putProperty(extender, u"Height", Variant(3855)), S_OK);
    // The size equals the current one, so no new extent reaches the component's log.
    ASSERT_EQ(h->move(0, 1200, 1695, 3855), S_OK); // no change of size: nothing to tell
    ASSERT_EQ(putProperty(extender, u"Width", Variant(2000.4)), S_OK);
    // Each real size change logs one extent; the width of 2000.4 reaches the component as 2000.
    EXPECT_EQ(text(extender, u"Log"),
              u"site;initNew;extent 1695x2865;extent 1695x3855;extent 2000x3855;");
    // 2000 twips make 133.3 pixels, which becomes 133 wide; 3855 twips are exactly 257 pixels
    // high.
    EXPECT_EQ(h->surface()->size(), QSize(133, 257));

    // A failure of the component's resizing is handed on, not dropped.
    std::vector<ComponentError> errors;
    h->onResizeError = [&](const ComponentError& e) { errors.push_back(e); };
    // setWidth still returns S_OK; the component's refusal arrives only through onResizeError,
    // carrying its code and text.
    ASSERT_EQ(h->setWidth(0), S_OK);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, E_INVALIDARG);
    EXPECT_EQ(errors[0].text, "The panel cannot be 0 twips wide.");
    // The width is set back so the surface check after the user-mode change compares against 133
    // by 257.
    ASSERT_EQ(h->setWidth(2000), S_OK);

    Variant mode;
    ASSERT_EQ(getProperty(extender, u"UserMode", mode), S_OK);
    EXPECT_EQ(mode, Variant(true));
    h->setUserMode(false);
    ASSERT_EQ(getProperty(extender, u"UserMode", mode), S_OK);
    EXPECT_EQ(mode, Variant(false));
    // Switching user mode is passed to the component as an ambient change, which it logs.
    EXPECT_NE(text(extender, u"Log").find(u"ambient -709;"), std::u16string::npos);
    EXPECT_EQ(h->surface()->size(), QSize(133, 257));

    // Panels put into the control become children of its surface.
    auto& p1 = form->add<PictureBox>(u"Picture1");
    auto& p2 = form->add<PictureBox>(u"Picture2");
    form->add<PictureBox>(u"Picture3");
    // Picture2 is moved before Picture1, yet ContainedNames lists Picture1 first, and Picture3,
    // never moved, is not listed.
    ASSERT_EQ(putPropertyRef(p2.dispatch().get(), u"Container", Variant(h->dispatch())), S_OK);
    ASSERT_EQ(putPropertyRef(p1.dispatch().get(), u"Container", Variant(h->dispatch())), S_OK);
    EXPECT_EQ(p1.widget()->parentWidget(), h->surface());
    EXPECT_EQ(p1.container(), h);
    EXPECT_EQ(text(extender, u"ContainedNames"), u"Picture1;Picture2;") << "in the form's order";
    Variant container;
    ASSERT_EQ(getProperty(p1.dispatch().get(), u"Container", container), S_OK);
    EXPECT_TRUE(sameObject(*container.asDispatch(), h->dispatch()));
}

TEST_F(Hosting, ReleasesTheComponentWithTheForm) {
    ComponentHost* h = host();
    ASSERT_NE(h, nullptr);
    auto& panel = form->add<PictureBox>(u"Picture1");
    ASSERT_EQ(panel.setContainer(h), S_OK);
    const std::string path = realPath(KAVENTO_TEST_COMPONENT);
    // Someone keeps the extender past the form's end: it answers no more.
    const ComPtr<IDispatch> kept = h->dispatch();
    form.reset();
    Variant v;
    EXPECT_EQ(getProperty(kept.get(), u"Name", v), E_UNEXPECTED);
    freeUnusedLibraries();
    // After the form's release and freeUnusedLibraries, the component's library is no longer
    // loaded.
    EXPECT_FALSE(isServerLoaded(path)) << "no object of the component is left";
}

TEST_F(Hosting, AClassThatCannotBeHostedGivesAClearError) {
    ComponentError error;
    // This class id has no entry in the fresh registry.
    const Guid missing = Guid::fromLiteral("{D1D35D7E-045B-45FE-8093-D5374F8BF6C7}");
    EXPECT_EQ(ComponentHost::create(*form, u"HeadTitle1", missing, &error), nullptr);
    EXPECT_EQ(error.code, REGDB_E_CLASSNOTREG);
    // The error text names the control, the class id and the reason, so one message says what
    // failed and where.
    EXPECT_NE(error.text.find("HeadTitle1"), std::string::npos) << error.text;
    EXPECT_NE(error.text.find(missing.toString()), std::string::npos) << error.text;
    EXPECT_NE(error.text.find("not registered"), std::string::npos) << error.text;

    // Registered, but its file is gone.
    reg::setRegisteringTool(true);
    // Registers the class with a server path in the scratch folder where no file exists.
    ASSERT_EQ(reg::regSetString(reg::HKEY_CLASSES_ROOT,
                                "CLSID\\" + missing.toString() + "\\InprocServer32", "",
                                (dir_ / "Gone.ocx").string()),
              reg::ERROR_SUCCESS);
    reg::setRegisteringTool(false);
    EXPECT_EQ(ComponentHost::create(*form, u"HeadTitle1", missing, &error), nullptr);
    EXPECT_EQ(error.code, CO_E_DLLNOTFOUND);
    EXPECT_NE(error.text.find("Gone.ocx"), std::string::npos) << error.text;

    // A design the component cannot load.
    const auto bag = makeObject<MemoryPropertyBag>();
    // A design holding Broken is one the test component refuses to load, which surfaces as E_FAIL.
    bag->write(u"Broken", Variant(true));
    EXPECT_EQ(host(&error, bag.get()), nullptr);
    EXPECT_EQ(error.code, E_FAIL);
    EXPECT_NE(error.text.find("KaventoTest.Panel"), std::string::npos) << error.text;
    EXPECT_NE(error.text.find("damaged"), std::string::npos) << error.text;
    // After a failed creation the form holds no control, and the name "HeadTitle1" can be used
    // again.
    EXPECT_TRUE(form->controls().empty()) << "a failed control is not left on the form";
    EXPECT_NE(host(), nullptr) << "and its name is free again";
}

} // namespace
