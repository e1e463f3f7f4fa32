// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/dispatch_object.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/com/error_info.h"
#include "platform/com/late_binding.h"

using namespace kavento::com;

namespace {

// A second interface of our own, to check QueryInterface across several bases.
class ICounter : public IUnknown {
public:
    using Base = IUnknown;
    // The identifier is built from the braced literal at compile time, and QueryInterface matches
    // ICounter requests against it.
    static constexpr Guid iid = Guid::fromLiteral("{9A4C53E1-6F0B-4C7E-8D1A-2B3C4D5E6F70}");
    // Box answers 7 and SelfReferencing answers 1, so a test can tell which object replied through
    // this interface.
    virtual int count() const = 0;

protected:
    // The destructor is protected, so no caller can delete through an ICounter pointer and the
    // object's lifetime goes only through reference counting.
    ~ICounter() = default;
};

// Counts its destruction so that the tests see exactly when the last reference goes.
class Box final : public DispatchObject<IDispatch, ICounter> {
public:
    // The getter and putter of one property share a DispId, and Invoke then picks between them by
    // the invoke flags.
    static constexpr DispId tagId = 1;
    static constexpr DispId setTitleId = 0x60030008;
    static constexpr DispId pictureId = 0x68030001;

    // The counter is held by reference, so the caller's int must outlive the object; the
    // destructor increments it.
    explicit Box(int& destroyed)
        : destroyed_(destroyed) {
        addMember(DispatchMember::getter(u"Tag", tagId, [this](Variant& r) {
            r = tag_;
            return S_OK;
        }));
        // Tag is registered a second time under the same id as a putter typed std::u16string, so
        // an incoming argument is converted to text before the lambda sees it.
        addMember(DispatchMember::putter<std::u16string>(u"Tag", tagId, [this](std::u16string v) {
            tag_ = std::move(v);
            return S_OK;
        }));
        // SetTitle takes two typed parameters and no trailing Variant&, so it returns no value.
        // The refusal test relies on lastIndex_ changing only when this lambda actually runs.
        addMember(DispatchMember::method<std::u16string, std::int16_t>(
            u"SetTitle", setTitleId, [this](std::u16string title, std::int16_t index) {
                lastTitle_ = std::move(title);
                lastIndex_ = index;
                return S_OK;
            }));
        // The trailing Variant& makes Add a method that yields a result; invoked with 2 and 3 it
        // writes 5 into the caller's variant.
        addMember(DispatchMember::method<std::int32_t, std::int32_t>(
            u"Add", 3, [](std::int32_t a, std::int32_t b, Variant& r) {
                r = a + b;
                return S_OK;
            }));
        addMember(DispatchMember::getter(u"Picture", pictureId, [this](Variant& r) {
            r = picture_;
            return S_OK;
        }));
        // Picture is registered as putRef only. A plain PropertyPut on it finds no member, and
        // text offered by reference fails to convert to ComPtr<IDispatch>, giving a type mismatch.
        addMember(DispatchMember::putRef<ComPtr<IDispatch>>(u"Picture", pictureId,
                                                            [this](ComPtr<IDispatch> p) {
                                                                picture_ = std::move(p);
                                                                return S_OK;
                                                            }));
    }
    // Each destruction is counted exactly once, which lets the tests see when the last reference
    // goes.
    ~Box() override { ++destroyed_; }
    int count() const override { return 7; }

    std::u16string lastTitle_;
    // A sentinel of -99 marks that SetTitle has not reached the member since it was last reset.
    std::int16_t lastIndex_ = -99;

private:
    int& destroyed_;
    std::u16string tag_;
    // The stored ComPtr holds a reference, so an assigned picture stays alive while the box keeps
    // it.
    ComPtr<IDispatch> picture_;
};

// References taken through different interfaces add to one count, and only the last Release
// destroys the object.
TEST(ComObject, CountsReferencesAndDiesWithTheLast) {
    int destroyed = 0;
    ComPtr<Box> box = makeObject<Box>(destroyed);
    ComPtr<IDispatch> disp = box;
    ComPtr<ICounter> counter = box.as<ICounter>();
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->count(), 7);
    // The box, disp and counter each hold one reference, so AddRef returns 4 and the matching
    // Release returns 3.
    EXPECT_EQ(box->AddRef(), 4u);
    EXPECT_EQ(box->Release(), 3u);
    box.reset();
    disp.reset();
    // Two of the three references are gone, and counter still keeps the object alive.
    EXPECT_EQ(destroyed, 0);
    counter.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(ComObject, QueryInterfaceKeepsIdentityAndRefusesUnknownInterfaces) {
    int destroyed = 0;
    {
        const ComPtr<Box> box = makeObject<Box>(destroyed);
        // The IUnknown reached through IDispatch and the one reached through ICounter must be the
        // same pointer, which is how COM identity is compared.
        const ComPtr<IUnknown> viaDispatch = ComPtr<IDispatch>(box).as<IUnknown>();
        const ComPtr<IUnknown> viaCounter = box.as<ICounter>().as<IUnknown>();
        EXPECT_EQ(viaDispatch, viaCounter);
        EXPECT_TRUE(sameObject(box.as<ICounter>(), ComPtr<IDispatch>(box)));

        // The out pointer is preset to a non-null value so the check can see a refused
        // QueryInterface clear it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(box->QueryInterface(IClassFactory::iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        // A null out parameter is refused with E_POINTER before any lookup.
        EXPECT_EQ(box->QueryInterface(IDispatch::iid, nullptr), E_POINTER);
    }
    // All four ComPtrs left scope, so the object was destroyed exactly once.
    EXPECT_EQ(destroyed, 1);
}

// Hands itself to a helper while it is destroyed, as a control that tells its site it is
// going would.
class SelfReferencing final : public ComObject<ICounter> {
public:
    explicit SelfReferencing(int& destroyed)
        : destroyed_(destroyed) {}
    // Wrapping this in a ComPtr takes a reference and drops it again at scope end. The test
    // expects that Release, which brings the count back to zero during destruction, not to run the
    // destructor a second time.
    ~SelfReferencing() override {
        ++destroyed_;
        const ComPtr<ICounter> self(this);
        EXPECT_EQ(self->count(), 1);
    }
    int count() const override { return 1; }

private:
    int& destroyed_;
};

TEST(ComObject, AReferenceTakenInTheDestructorDoesNotDestroyItAgain) {
    int destroyed = 0;
    // The temporary from makeObject holds the only reference, so reset destroys the object at
    // once.
    makeObject<SelfReferencing>(destroyed).reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(ComPtr, CopiesMovesAndAdoptsWithoutLeaking) {
    int destroyed = 0;
    {
        ComPtr<IDispatch> a = makeObject<Box>(destroyed);
        ComPtr<IDispatch> b = a;
        // Moving transfers the reference without counting, and the moved-from b is left empty.
        ComPtr<IDispatch> c = std::move(b);
        EXPECT_FALSE(b);
        b = c;
        // Self-assignment must not release the pointer before taking the new reference, or the
        // object would be freed here.
        a = a; // self-assignment keeps the object
        ASSERT_TRUE(a);
        void* raw = nullptr;
        // A raw QueryInterface hands back a reference that no ComPtr owns yet. adopt takes it over
        // without a second AddRef, so the owners are a, b, c and adopted, four in all, and AddRef
        // returns 5.
        ASSERT_EQ(a->QueryInterface(ICounter::iid, &raw), S_OK);
        const auto adopted = ComPtr<ICounter>::adopt(static_cast<ICounter*>(raw));
        EXPECT_EQ(a->AddRef(), 5u); // a, b, c, adopted, and this one
        // This balances the extra AddRef so that leaving the scope can bring the count to zero.
        a->Release();
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Dispatch, FindsMembersByNameWithoutRegardToCase) {
    int destroyed = 0;
    const ComPtr<IDispatch> box = makeObject<Box>(destroyed);
    DispId id = 0;
    // ASCII case is folded, so "settitle" finds SetTitle and "TAG" finds Tag.
    EXPECT_EQ(box->GetIDsOfNames(u"settitle", &id), S_OK);
    EXPECT_EQ(id, Box::setTitleId);
    EXPECT_EQ(box->GetIDsOfNames(u"TAG", &id), S_OK);
    EXPECT_EQ(id, Box::tagId);
    // A name that only begins with a member's name does not match, and a failed lookup leaves
    // DISPID_UNKNOWN in id.
    EXPECT_EQ(box->GetIDsOfNames(u"Tags", &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // Only ASCII letters fold: a full-width letter is another name.
    EXPECT_EQ(box->GetIDsOfNames(u"\uFF34ag", &id), DISP_E_UNKNOWNNAME);
}

TEST(Dispatch, InvokesByDispIdWithConvertedArguments) {
    int destroyed = 0;
    const ComPtr<Box> box = makeObject<Box>(destroyed);
    // Both arguments already have the parameter types, text and a 16-bit integer, so no conversion
    // takes place.
    const Variant args[] = {Variant(u"快速定位"), Variant(std::int16_t{0})};
    EXPECT_EQ(box->Invoke(Box::setTitleId, InvokeFlags::Method, args, nullptr), S_OK);
    EXPECT_EQ(box->lastTitle_, u"快速定位");
    EXPECT_EQ(box->lastIndex_, 0);

    // Arguments convert as late binding does: text to a 16-bit integer, halves to even.
    const Variant converted[] = {Variant(std::int32_t{12}), Variant(u"2.5")};
    // The 32-bit 12 becomes the text "12", and the text "2.5" becomes the int16 2 because halves
    // round to even.
    EXPECT_EQ(box->Invoke(Box::setTitleId, InvokeFlags::Method, converted, nullptr), S_OK);
    EXPECT_EQ(box->lastTitle_, u"12");
    EXPECT_EQ(box->lastIndex_, 2);

    Variant sum;
    const Variant numbers[] = {Variant(std::int32_t{2}), Variant(std::int32_t{3})};
    // The method bit and the property-get bit are combined here, and with them Add still runs and
    // fills sum.
    EXPECT_EQ(box->Invoke(3, InvokeFlags::Method | InvokeFlags::PropertyGet, numbers, &sum), S_OK);
    EXPECT_EQ(sum, Variant(std::int32_t{5}));
}

TEST(Dispatch, RefusesWrongCountsTypesKindsAndMembers) {
    int destroyed = 0;
    const ComPtr<Box> box = makeObject<Box>(destroyed);
    // The sentinel is reset so the check after the loop proves that no refused case reached
    // SetTitle.
    box->lastIndex_ = -99;
    struct Case {
        DispId id;
        InvokeFlags flags;
        std::vector<Variant> args;
        HRESULT expected;
    };
    // The cases, in order: one argument too few and one too many give a bad count; "one" is not a
    // number; 40000 exceeds the int16 maximum of 32767 and overflows; null cannot become text; a
    // get on a method and an unknown id find no member.
    const Case cases[] = {
        {Box::setTitleId, InvokeFlags::Method, {Variant(u"x")}, DISP_E_BADPARAMCOUNT},
        {Box::setTitleId,
         InvokeFlags::Method,
         {Variant(u"x"), Variant(std::int16_t{1}), Variant()},
         DISP_E_BADPARAMCOUNT},
        {Box::setTitleId,
         InvokeFlags::Method,
         {Variant(u"x"), Variant(u"one")},
         DISP_E_TYPEMISMATCH},
        {Box::setTitleId,
         InvokeFlags::Method,
         {Variant(u"x"), Variant(std::int32_t{40000})},
         DISP_E_OVERFLOW},
        {Box::setTitleId,
         InvokeFlags::Method,
         {Variant::null(), Variant(std::int16_t{1})},
         DISP_E_TYPEMISMATCH},
        {Box::setTitleId, InvokeFlags::PropertyGet, {}, DISP_E_MEMBERNOTFOUND},
        {0x12345, InvokeFlags::Method, {}, DISP_E_MEMBERNOTFOUND},
        // Picture is set by reference only; the tag by value only.
        {Box::pictureId, InvokeFlags::PropertyPut, {Variant::nothing()}, DISP_E_MEMBERNOTFOUND},
        {Box::tagId, InvokeFlags::PropertyPutRef, {Variant(u"x")}, DISP_E_MEMBERNOTFOUND},
        {Box::pictureId, InvokeFlags::PropertyPutRef, {Variant(u"x")}, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        // On failure the id is printed in hex together with the argument count to identify the
        // case.
        EXPECT_EQ(box->Invoke(c.id, c.flags, c.args, nullptr), c.expected)
            << std::hex << c.id << " " << c.args.size();
    }
    EXPECT_EQ(box->lastIndex_, -99) << "a refused call must not reach the member";
}

TEST(LateBinding, ReadsAndWritesPropertiesByName) {
    int destroyed = 0;
    const ComPtr<Box> box = makeObject<Box>(destroyed);
    // The lowercase "tag" resolves through the case-folding name lookup before the put is invoked.
    ASSERT_EQ(putProperty(box.get(), u"tag", Variant(u"Love1")), S_OK);
    Variant tag;
    ASSERT_EQ(getProperty(box.get(), u"Tag", tag), S_OK);
    EXPECT_EQ(tag, Variant(u"Love1"));

    const ComPtr<IDispatch> picture = makeObject<Box>(destroyed);
    // Passing the object by reference reaches the putRef member, and the getter hands back the
    // same object.
    ASSERT_EQ(putPropertyRef(box.get(), u"Picture", Variant(picture)), S_OK);
    Variant got;
    ASSERT_EQ(getProperty(box.get(), u"Picture", got), S_OK);
    EXPECT_TRUE(sameValue(got, Variant(picture)));
    // Assigning Nothing by reference empties the stored picture, and the getter then reads
    // Nothing.
    ASSERT_EQ(putPropertyRef(box.get(), u"Picture", Variant::nothing()), S_OK);
    ASSERT_EQ(getProperty(box.get(), u"Picture", got), S_OK);
    EXPECT_EQ(got, Variant::nothing());

    // An unknown name fails at the name lookup with DISP_E_UNKNOWNNAME, before any invoke.
    EXPECT_EQ(putProperty(box.get(), u"Nope", Variant()), DISP_E_UNKNOWNNAME);
    // A null object is refused with CTL_E_OBJECTREQUIRED rather than being dereferenced.
    EXPECT_EQ(getProperty(nullptr, u"Tag", got), CTL_E_OBJECTREQUIRED);
    EXPECT_EQ(callMethod(box.get(), u"SetTitle", {Variant(u"a"), Variant(std::int16_t{4})}), S_OK);
    EXPECT_EQ(box->lastIndex_, 4);
}

TEST(DispatchCollection, CountsAndIndexesFromZeroOrByName) {
    int destroyed = 0;
    std::vector<ComPtr<IDispatch>> items;
    // Two boxes are tagged Love0 and Love1 and share one destruction counter.
    for (const char16_t* tag : {u"Love0", u"Love1"}) {
        const ComPtr<Box> box = makeObject<Box>(destroyed);
        putProperty(box.get(), u"Tag", Variant(tag));
        items.push_back(box);
    }
    const ComPtr<IDispatch> collection = makeObject<DispatchCollection>(items);
    std::vector<ComPtr<IDispatch>> read;
    // All items are read back in order, so index 0 is the first box.
    ASSERT_EQ(collectionItems(collection.get(), read), S_OK);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], items[0]);
    EXPECT_EQ(read[1], items[1]);

    Variant item;
    // With two items, index 2 is one past the end; a negative index is refused the same way.
    const Variant outOfRange[] = {Variant(std::int32_t{2})};
    EXPECT_EQ(getProperty(collection.get(), u"Item", item, outOfRange), DISP_E_BADINDEX);
    const Variant negative[] = {Variant(std::int16_t{-1})};
    EXPECT_EQ(getProperty(collection.get(), u"Item", item, negative), DISP_E_BADINDEX);
    // The default member reads as the item too, as `Controls(1)` does.
    const Variant one[] = {Variant(std::int16_t{1})};
    // DISPID_VALUE is the collection's default member, and with the argument 1 it returns the
    // second box.
    ASSERT_EQ(collection->Invoke(DISPID_VALUE, InvokeFlags::PropertyGet, one, &item), S_OK);
    EXPECT_EQ(item, Variant(items[1]));
    // Boxes have no Name, so a lookup by name finds nothing.
    const Variant byName[] = {Variant(u"Picture1")};
    // A text index is looked up by name, and since boxes have no Name member nothing matches.
    EXPECT_EQ(getProperty(collection.get(), u"Item", item, byName), DISP_E_BADINDEX);
    items.clear();
    read.clear();
    item = Variant();
    // Every reference held by this test is gone, so the boxes stay alive only because the
    // collection still holds its own references.
    EXPECT_EQ(destroyed, 0);
}

// Members that fail in the ways a component's code can.
class Failing final : public DispatchObject<IDispatch> {
public:
    Failing() {
        // reportError records the description and returns the status it was given, so the lambda
        // can return its result directly.
        addMember(DispatchMember::method(u"Explain", 1,
                                         [] { return reportError(E_FAIL, "Explained failure."); }));
        addMember(DispatchMember::method(u"FailSilently", 2, [] { return E_FAIL; }));
        addMember(DispatchMember::method(u"Succeed", 3, [] { return S_OK; }));
        // These three members throw instead of returning; the tests expect the dispatch layer to
        // catch each exception and turn it into a status.
        addMember(DispatchMember::method(
            u"ThrowStd", 4, []() -> HRESULT { throw std::runtime_error("the handler tripped"); }));
        addMember(DispatchMember::method(u"ThrowBadAlloc", 5,
                                         []() -> HRESULT { throw std::bad_alloc(); }));
        addMember(DispatchMember::method(u"ThrowOther", 6, []() -> HRESULT { throw 42; }));
    }
};

TEST(ErrorInfo, EveryCallStartsWithoutTheDescriptionOfAnEarlierFailure) {
    const ComPtr<IDispatch> object = makeObject<Failing>();
    // A description nobody took is gone once a later call succeeds...
    EXPECT_EQ(callMethod(object.get(), u"Explain", {}), E_FAIL);
    EXPECT_EQ(callMethod(object.get(), u"Succeed", {}), S_OK);
    EXPECT_FALSE(takeErrorInfo());
    // ...and a later failure of the same status never carries it.
    EXPECT_EQ(callMethod(object.get(), u"Explain", {}), E_FAIL);
    // FailSilently fails with the same E_FAIL but records nothing, so only the generic text is
    // returned, not Explain's description.
    EXPECT_EQ(callMethod(object.get(), u"FailSilently", {}), E_FAIL);
    EXPECT_EQ(takeErrorText(E_FAIL), "The operation failed (0x80004005 unspecified failure).");
    // A refused call (no such member) is a call too.
    EXPECT_EQ(callMethod(object.get(), u"Explain", {}), E_FAIL);
    Variant result;
    // Even a call refused for an unknown id clears the pending description.
    EXPECT_EQ(object->Invoke(99, InvokeFlags::Method, {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_FALSE(takeErrorInfo());
}

TEST(ErrorInfo, AnExceptionNeverLeavesAComponentEntryPoint) {
    const ComPtr<IDispatch> object = makeObject<Failing>();
    const struct {
        const char16_t* member;
        HRESULT expected;
        const char* textHas;
    } cases[] = {
        {u"ThrowStd", E_FAIL, "the handler tripped"},
        {u"ThrowBadAlloc", E_OUTOFMEMORY, "ran out of memory"},
        {u"ThrowOther", E_UNEXPECTED, "unexpected error"},
    };
    for (const auto& c : cases) {
        HRESULT hr = S_OK;
        // EXPECT_NO_THROW shows that the exception was turned into a status inside callMethod.
        EXPECT_NO_THROW(hr = callMethod(object.get(), c.member, {}));
        EXPECT_EQ(hr, c.expected);
        const std::string text = takeErrorText(c.expected);
        EXPECT_NE(text.find(c.textHas), std::string::npos) << text;
    }

    // A class factory whose objects cannot be made.
    ServerModule module;
    for (const bool outOfMemory : {false, true}) {
        // The creation function always throws, either bad_alloc or a logic_error, to check both
        // mappings through CreateInstance.
        const auto factory = makeObject<ClassFactory>(module, [outOfMemory]() -> ComPtr<IUnknown> {
            if (outOfMemory)
                throw std::bad_alloc();
            throw std::logic_error("no widgets here");
        });
        // The out pointer is preset to a non-null value so the check sees it cleared on failure.
        void* made = reinterpret_cast<void*>(1);
        HRESULT hr = S_OK;
        EXPECT_NO_THROW(hr = factory->CreateInstance(nullptr, IDispatch::iid, &made));
        EXPECT_EQ(hr, outOfMemory ? E_OUTOFMEMORY : E_FAIL);
        EXPECT_EQ(made, nullptr);
        if (!outOfMemory) {
            EXPECT_NE(takeErrorText(E_FAIL).find("no widgets here"), std::string::npos);
        }
    }
    // Both factories have been released by now, and the module must report that it can unload.
    EXPECT_TRUE(module.canUnload());
}

TEST(ErrorInfo, TakenOnceAndMatchedToItsStatus) {
    EXPECT_EQ(reportError(E_FAIL, "The thing broke.", "Test"), E_FAIL);
    // The first take returns the recorded description, and the second finds none left and falls
    // back to the generic text for the status.
    EXPECT_EQ(takeErrorText(E_FAIL), "The thing broke.");
    EXPECT_EQ(takeErrorText(E_FAIL), "The operation failed (0x80004005 unspecified failure).");
    // The stale E_FAIL description is not handed out when the status asked for differs.
    reportError(E_FAIL, "Stale.");
    EXPECT_EQ(takeErrorText(DISP_E_TYPEMISMATCH),
              "The operation failed (0x80020005 type mismatch).");
}

} // namespace
