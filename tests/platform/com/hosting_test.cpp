// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/control_hosting.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"
#include "platform/com/ole_color.h"
#include "platform/com/picture.h"
#include "platform/com/property_bag.h"

using namespace kavento::com;

namespace {

// A bag that fails, to see its failures come through.
class BrokenBag final : public ComObject<IPropertyBag> {
public:
    // Fixed failures let the tests check that a bag's own statuses come back unchanged.
    HRESULT read(std::u16string_view, Variant&) override { return E_FAIL; }
    HRESULT write(std::u16string_view, const Variant&) override { return E_ACCESSDENIED; }
};

TEST(PropertyBag, ReadsWithDefaultAndWritesOnlyWhatDiffers) {
    const auto bag = makeObject<MemoryPropertyBag>();
    Variant value;
    // The empty bag lacks BackColor, so readProperty supplies the default and still returns S_OK.
    ASSERT_EQ(readProperty(bag.get(), u"BackColor", value, Variant::color(kButtonFace)), S_OK);
    EXPECT_EQ(value, Variant::color(kButtonFace));

    struct Case {
        Variant value, defaultValue;
        bool written;
    };
    const ComPtr<IPicture> picture = makePicture(QImage(4, 4, QImage::Format_RGB32));
    // A value equal to its default is skipped with S_FALSE even across types: an int32 and a
    // colour of the same number, or int16 3 against 3.0. A differing colour, a picture against
    // Nothing, and empty text against "x" are all written.
    const Case cases[] = {
        {Variant::color(kButtonFace), Variant::color(kButtonFace), false},
        // The same colour carried in a 32-bit integer, as a host's BackColor is.
        {Variant(static_cast<std::int32_t>(kButtonFace)), Variant::color(kButtonFace), false},
        {Variant::nothing(), Variant::nothing(), false},
        {Variant(std::int16_t{3}), Variant(3.0), false},
        {Variant::color(0x0000FF), Variant::color(kButtonFace), true},
        {Variant(picture), Variant::nothing(), true},
        {Variant(u""), Variant(u"x"), true},
    };
    for (const Case& c : cases) {
        // The bag is cleared so that contains reflects only the current case.
        bag->clear();
        const HRESULT hr = writeProperty(bag.get(), u"P", c.value, c.defaultValue);
        EXPECT_EQ(hr, c.written ? S_OK : S_FALSE);
        EXPECT_EQ(bag->contains(u"P"), c.written);
        if (c.written) {
            Variant back;
            // The read uses lowercase "p", which shows that bag names match without regard to
            // case.
            ASSERT_EQ(readProperty(bag.get(), u"p", back, c.defaultValue), S_OK);
            EXPECT_EQ(back, c.value);
        }
    }
}

TEST(PropertyBag, KeepsTheFirstWriteOrderAndReplacesByNameInAnyCase) {
    const auto bag = makeObject<MemoryPropertyBag>();
    ASSERT_EQ(bag->write(u"Picture", Variant::nothing()), S_OK);
    ASSERT_EQ(bag->write(u"BackColor", Variant::color(1)), S_OK);
    // A write under a different case replaces the value but keeps the first spelling and position,
    // so names() still lists BackColor second.
    ASSERT_EQ(bag->write(u"BACKCOLOR", Variant::color(2)), S_OK);
    EXPECT_EQ(bag->names(), (std::vector<std::u16string>{u"Picture", u"BackColor"}));
    Variant v;
    ASSERT_EQ(bag->read(u"backcolor", v), S_OK);
    EXPECT_EQ(v, Variant::color(2));
    // The bag itself refuses a missing name, whereas readProperty earlier turned the same kind of
    // miss into its default.
    EXPECT_EQ(bag->read(u"Missing", v), E_INVALIDARG);
    EXPECT_EQ(bag->write(u"", v), E_INVALIDARG);
}

TEST(PropertyBag, PassesOnTheBagsOwnFailures) {
    const auto bag = makeObject<BrokenBag>();
    Variant v(std::int32_t{7});
    EXPECT_EQ(readProperty(bag.get(), u"X", v, Variant()), E_FAIL);
    // A failed read must leave the caller's variant as it was.
    EXPECT_EQ(v, Variant(std::int32_t{7})) << "a failed read leaves the value alone";
    EXPECT_EQ(writeProperty(bag.get(), u"X", Variant(1), Variant(2)), E_ACCESSDENIED);
    // A null bag is refused with E_POINTER.
    EXPECT_EQ(readProperty(nullptr, u"X", v, Variant()), E_POINTER);
}

// A host site that records what the control tells it.
class TestSite final : public ComObject<IControlSite> {
public:
    // One AmbientProperties object is created per site and returned on every request, so
    // setUserMode on it is seen by later reads.
    TestSite()
        : ambient(makeObject<AmbientProperties>()) {}

    // Extender is not supported, and the out parameter is cleared before E_NOTIMPL is returned.
    HRESULT extender(ComPtr<IDispatch>& out) override {
        out.reset();
        return E_NOTIMPL;
    }
    HRESULT ambientProperties(ComPtr<IDispatch>& out) override {
        out = ambient;
        return S_OK;
    }
    HRESULT containedControls(ComPtr<IDispatch>& out) override {
        out = makeObject<DispatchCollection>(std::vector<ComPtr<IDispatch>>{});
        return S_OK;
    }
    // Each notification is recorded in order, so a test can compare the exact sequence of property
    // changes.
    HRESULT propertyChanged(DispId dispId, std::u16string_view name) override {
        changes.emplace_back(dispId, name);
        return S_OK;
    }

    ComPtr<AmbientProperties> ambient;
    std::vector<std::pair<DispId, std::u16string>> changes;
};

// A control the way a server writes one: a surface, a colour and a picture, persisted with
// defaults, and every step logged.
class Frame final : public DispatchObject<IDispatch, IHostedControl, IPersistPropertyBag> {
public:
    static constexpr DispId backColorId = 0x68030000;
    static constexpr DispId pictureId = 0x68030001;

    // The widget is created here and tracked by QPointer, which becomes null if anything else
    // deletes the widget.
    explicit Frame(std::vector<std::string>& log)
        : log_(log)
        , surface_(new QWidget) {
        addMember(DispatchMember::getter(u"BackColor", backColorId, [this](Variant& r) {
            r = Variant::color(backColor_);
            return S_OK;
        }));
        // Typed as OleColor, the putter converts an int32 such as 0x00FF00 into a colour. It
        // notifies the site only when one is set and passes back the site's status.
        addMember(DispatchMember::putter<OleColor>(u"BackColor", backColorId, [this](OleColor c) {
            backColor_ = c;
            return site_ ? site_->propertyChanged(backColorId, u"BackColor") : S_OK;
        }));
        addMember(DispatchMember::getter(u"Picture", pictureId, [this](Variant& r) {
            r = picture_;
            return S_OK;
        }));
        // Taking a Variant lets Nothing through. pictureFromVariant refuses anything that is not a
        // picture, and an empty result is stored as Nothing so the getter and save both see the
        // default.
        addMember(DispatchMember::putRef<Variant>(u"Picture", pictureId, [this](Variant p) {
            ComPtr<IPicture> picture;
            if (const HRESULT hr = pictureFromVariant(p, picture); FAILED(hr))
                return hr;
            picture_ = picture ? Variant(picture) : Variant::nothing();
            return site_ ? site_->propertyChanged(pictureId, u"Picture") : S_OK;
        }));
    }
    // Deleting through data() is harmless when the host has already destroyed the widget, because
    // the QPointer is then null and deleting null does nothing.
    ~Frame() override { delete surface_.data(); }

    HRESULT setClientSite(IControlSite* site) override {
        log_.push_back(site ? "site" : "no site");
        // The site is held by reference; the tests pass nullptr before they end to release it.
        site_ = ComPtr<IControlSite>(site);
        return S_OK;
    }
    QWidget* surface() override { return surface_; }
    // The extent uses 15 units per pixel with truncating division, so 1695 by 3855 gives 113 by
    // 257 pixels, and extent multiplies back.
    HRESULT setExtent(std::int32_t w, std::int32_t h) override {
        log_.push_back("extent");
        surface_->resize(w / 15, h / 15);
        return S_OK;
    }
    HRESULT extent(std::int32_t& w, std::int32_t& h) override {
        w = surface_->width() * 15;
        h = surface_->height() * 15;
        return S_OK;
    }
    HRESULT ambientPropertyChanged(DispId) override { return S_OK; }

    HRESULT initNew() override {
        // The log records whether a site was already set, which lets the tests check that the site
        // arrives before initNew or load.
        log_.push_back(site_ ? "initNew" : "initNew without site");
        return S_OK;
    }
    // Either failed read returns its status before any field changes; the colour's conversion
    // status is the final result.
    HRESULT load(IPropertyBag* bag) override {
        log_.push_back(site_ ? "load" : "load without site");
        Variant picture, color;
        if (const HRESULT hr = readProperty(bag, u"Picture", picture, Variant::nothing());
            FAILED(hr))
            return hr;
        if (const HRESULT hr = readProperty(bag, u"BackColor", color, Variant::color(kButtonFace));
            FAILED(hr))
            return hr;
        picture_ = picture;
        return color.toColor(backColor_);
    }
    // writeProperty returns S_FALSE for a value at its default. The Picture result only ever stops
    // the save on failure, and a skipped BackColor is folded into S_OK.
    HRESULT save(IPropertyBag* bag) override {
        if (const HRESULT hr = writeProperty(bag, u"Picture", picture_, Variant::nothing());
            FAILED(hr))
            return hr;
        const HRESULT hr = writeProperty(bag, u"BackColor", Variant::color(backColor_),
                                         Variant::color(kButtonFace));
        return FAILED(hr) ? hr : S_OK;
    }

private:
    std::vector<std::string>& log_;
    QPointer<QWidget> surface_;
    ComPtr<IControlSite> site_;
    OleColor backColor_ = kButtonFace;
    Variant picture_ = Variant::nothing();
};

TEST(ControlHosting, SiteComesFirstThenTheDesignThenTheSize) {
    std::vector<std::string> log;
    const auto site = makeObject<TestSite>();
    ComPtr<IHostedControl> control = makeObject<Frame>(log);
    // Without a bag the control gets its site and then initNew; the size is set afterwards.
    ASSERT_EQ(startControl(control.get(), site.get(), nullptr), S_OK);
    QWidget form;
    control->surface()->setParent(&form);
    ASSERT_EQ(control->setExtent(1695, 3855), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"site", "initNew", "extent"}));
    EXPECT_EQ(control->surface()->size(), QSize(113, 257));

    const auto bag = makeObject<MemoryPropertyBag>();
    auto other = makeObject<Frame>(log);
    log.clear();
    // A bag makes startControl call load instead of initNew, and passing IUnknown shows it queries
    // for the control interfaces itself.
    ASSERT_EQ(startControl(other.as<IUnknown>().get(), site.get(), bag.get()), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"site", "load"}));
    other->setClientSite(nullptr);

    // The surface goes with the control, even while the host still holds its widget.
    const QPointer<QWidget> surface = control->surface();
    control->setClientSite(nullptr);
    control.reset();
    EXPECT_TRUE(surface.isNull());
    EXPECT_TRUE(form.children().isEmpty());
}

TEST(ControlHosting, DefaultsAreNotSavedAndChangesRoundTrip) {
    std::vector<std::string> log;
    const auto site = makeObject<TestSite>();
    const auto control = makeObject<Frame>(log);
    ASSERT_EQ(startControl(control.as<IUnknown>().get(), site.get(), nullptr), S_OK);

    const auto bag = makeObject<MemoryPropertyBag>();
    // A fresh control is entirely at its defaults, so save writes nothing.
    ASSERT_EQ(control->save(bag.get()), S_OK);
    EXPECT_EQ(bag->size(), 0u) << "properties at their defaults are not written";

    QImage image(2, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_EQ(putPropertyRef(control.get(), u"Picture", Variant(makePicture(image))), S_OK);
    ASSERT_EQ(putProperty(control.get(), u"BackColor", Variant(std::int32_t{0x00FF00})), S_OK);
    // Each put notified the site once, with its id and name, in the order the puts were made.
    EXPECT_EQ(site->changes,
              (std::vector<std::pair<DispId, std::u16string>>{{Frame::pictureId, u"Picture"},
                                                              {Frame::backColorId, u"BackColor"}}));
    ASSERT_EQ(control->save(bag.get()), S_OK);
    // Names keep their write order, Picture first and then BackColor, as save writes them.
    EXPECT_EQ(bag->names(), (std::vector<std::u16string>{u"Picture", u"BackColor"}));

    const auto restored = makeObject<Frame>(log);
    ASSERT_EQ(startControl(restored.as<IUnknown>().get(), site.get(), bag.get()), S_OK);
    Variant color, picture;
    ASSERT_EQ(getProperty(restored.get(), u"BackColor", color), S_OK);
    EXPECT_EQ(color, Variant::color(0x00FF00));
    ASSERT_EQ(getProperty(restored.get(), u"Picture", picture), S_OK);
    // The loaded picture carries the same pixels as the red 2 by 3 image.
    EXPECT_EQ(imageOf(picture), image);

    // Back to no picture: the property reads Nothing and is not saved.
    ASSERT_EQ(putPropertyRef(restored.get(), u"Picture", Variant::nothing()), S_OK);
    bag->clear();
    ASSERT_EQ(restored->save(bag.get()), S_OK);
    // With the picture back at Nothing, only BackColor, which is still non-default, is saved.
    EXPECT_EQ(bag->names(), (std::vector<std::u16string>{u"BackColor"}));
    control->setClientSite(nullptr);
    restored->setClientSite(nullptr);
}

TEST(ControlHosting, RefusesAnObjectThatIsNoControl) {
    const auto bag = makeObject<MemoryPropertyBag>();
    const auto site = makeObject<TestSite>();
    // A property bag has no control interface, so startControl refuses it and records text saying
    // it is not a control.
    EXPECT_EQ(startControl(bag.as<IUnknown>().get(), site.get(), nullptr), E_NOINTERFACE);
    EXPECT_NE(takeErrorText(E_NOINTERFACE).find("not a control"), std::string::npos);
}

// An ambient object whose UserMode fails, and one without it.
class FailingAmbient final : public DispatchObject<IDispatch> {
public:
    // The UserMode getter always fails, to check that the failure reaches ambientUserMode.
    FailingAmbient() {
        addMember(DispatchMember::getter(u"UserMode", DISPID_AMBIENT_USERMODE,
                                         [](Variant&) { return E_FAIL; }));
    }
};
class EmptyAmbient final : public DispatchObject<IDispatch> {};

// This site returns whichever ambient object it was built with, and answers every other request
// trivially.
class AmbientSite final : public ComObject<IControlSite> {
public:
    explicit AmbientSite(ComPtr<IDispatch> ambient)
        : ambient_(std::move(ambient)) {}
    HRESULT extender(ComPtr<IDispatch>&) override { return E_NOTIMPL; }
    HRESULT ambientProperties(ComPtr<IDispatch>& out) override {
        out = ambient_;
        return S_OK;
    }
    HRESULT containedControls(ComPtr<IDispatch>&) override { return E_NOTIMPL; }
    HRESULT propertyChanged(DispId, std::u16string_view) override { return S_OK; }

private:
    ComPtr<IDispatch> ambient_;
};

TEST(ControlHosting, UserModeComesFromTheAmbientPropertiesOrDefaultsToRunning) {
    bool userMode = false;
    // Without a site, ambientUserMode assumes running mode and signals the assumption with
    // S_FALSE.
    EXPECT_EQ(ambientUserMode(nullptr, userMode), S_FALSE);
    EXPECT_TRUE(userMode);

    const auto site = makeObject<TestSite>();
    site->ambient->setUserMode(false);
    EXPECT_EQ(ambientUserMode(site.get(), userMode), S_OK);
    EXPECT_FALSE(userMode);
    site->ambient->setUserMode(true);
    EXPECT_EQ(ambientUserMode(site.get(), userMode), S_OK);
    EXPECT_TRUE(userMode);

    userMode = false;
    // An ambient object without UserMode also falls back to true with S_FALSE.
    EXPECT_EQ(ambientUserMode(makeObject<AmbientSite>(makeObject<EmptyAmbient>()).get(), userMode),
              S_FALSE);
    EXPECT_TRUE(userMode);
    // A failing UserMode getter passes its E_FAIL through instead of falling back.
    EXPECT_EQ(
        ambientUserMode(makeObject<AmbientSite>(makeObject<FailingAmbient>()).get(), userMode),
        E_FAIL);

    // The ready ambient object answers by name too.
    Variant units;
    // The ambient object resolves names without regard to case, and ScaleUnits reads as "Twip".
    ASSERT_EQ(getProperty(site->ambient.get(), u"scaleunits", units), S_OK);
    EXPECT_EQ(units, Variant(u"Twip"));
}

} // namespace
