// Devices: the shared drawing resource and device descriptions.

#include "imaging/api/device.h"
#include "imaging/api/vexaapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace vexa;

// With palette support the size is 2 to the power of bits, so 8 bits give 256 entries; without it
// the size is 0. When support is true, bits must stay below 32 for the shift to be defined.
DeviceCaps paletteDisplay(bool support, std::uint16_t bits)
{
    DeviceCaps caps;
    caps.bitsPerPixel = bits;
    caps.paletteSupport = support;
    caps.paletteSize = support ? (1u << bits) : 0;
    return caps;
}

// The toolkit is started, so that the shared description is the desktop's
// and a device context of one's own gets a description of its own.
class DevInfoOfOwnDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SimTbsInitialize(0, nullptr, &rc_), 0); }
    void TearDown() override { SimTbsTerminate(&rc_); }
    // The record starts with its own size, which is filled in before it is handed to the toolkit.
    rcStruct rc_{sizeof(rcStruct), 0};
};

TEST_F(DevInfoOfOwnDevice, DescribesTrueColourPaletteAndGreyDisplays)
{
    struct Case {
        const char* what;
        DeviceCaps caps;
        std::uint32_t model;
        std::uint32_t colours;
        bool palette;
    } cases[] = {
        {"true colour", DeviceCaps{}, kColourBgr, 16777216, false},
        {"32 bits", paletteDisplay(false, 32), kColourBgr, 16777216, false},
        {"256 colours with a palette", paletteDisplay(true, 8), kColourCube666, 256, true},
        {"16 colours", paletteDisplay(false, 4), kColourFixed16, 16, false},
    };
    for (Case& c : cases) {
        // The three objects build on each other, and leaving the loop body destroys them in
        // reverse order, so the context outlives the resource and the description that use it.
        DeviceContext dc(c.caps);
        SysRes own(&dc);
        DevInfo info(own);
        ASSERT_EQ(info.pendingError(), 0u) << c.what;
        EXPECT_EQ(info.colourDescription()->colourSpace(), c.model) << c.what;
        EXPECT_EQ(info.colours(), c.colours) << c.what;
        EXPECT_EQ(info.paletteDevice(), c.palette) << c.what;
        // The palette must be realised exactly once while a palette device is described, and not
        // at all for the others.
        EXPECT_EQ(dc.realiseCount(), c.palette ? 1u : 0u) << c.what;
        // The expected value comes from 1920 pixels across 508 millimetres, times 10 millimetres
        // per centimetre: about 37.8, which is 96 per inch.
        EXPECT_NEAR(info.xResolution().value().value(), 1920 * 10.0 / 508, 1e-9) << "pixels per centimetre";
    }
    DeviceCaps grey = paletteDisplay(false, 8);
    // Equal red, green and blue in all 256 system entries are what make this 8-bit display a grey
    // one, although it has no palette support.
    for (int i = 0; i < 256; ++i)
        grey.systemPalette.push_back(PaletteEntry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                                  static_cast<std::uint8_t>(i), 0});
    DeviceContext greyDc(grey);
    SysRes greyRes(&greyDc);
    DevInfo greyInfo(greyRes);
    EXPECT_EQ(greyInfo.colourDescription()->colourSpace(), kColourGrey256);
    // getPaletteEntries is given no size, so the caller's array needs room for all 256 entries.
    std::vector<PaletteEntry> entries(256);
    EXPECT_EQ(greyInfo.getPaletteEntries(entries.data()), 0u);
    EXPECT_EQ(entries[200].red, 200);
    EXPECT_EQ(codeOf(greyInfo.getPaletteEntries(nullptr)), kErrBadArgument);
}

TEST_F(DevInfoOfOwnDevice, ScaleToGrayOptionsFollowTheEnvironment)
{
    struct Case {
        const char* disable;
        const char* pixel;
        bool pixelFlag;
        std::uint32_t options;
    } cases[] = {{nullptr, "TRUE", true, 0x1F}, {nullptr, "yes", false, 0x1F}, {nullptr, nullptr, false, 0x1F},
                 {"1", "true", false, 0}};
    for (const Case& c : cases) {
        // Both variables are set or cleared for each row, so neither the environment of the test
        // run nor the row before can decide the result. The description is made afterwards.
        c.disable ? setenv("VEXADISABLESCALETOGRAY", c.disable, 1) : unsetenv("VEXADISABLESCALETOGRAY");
        c.pixel ? setenv("VEXA_USEPIXEL_SCALETOGRAY", c.pixel, 1) : unsetenv("VEXA_USEPIXEL_SCALETOGRAY");
        DeviceContext dc{DeviceCaps{}};
        SysRes own(&dc);
        DevInfo info(own);
        EXPECT_EQ(info.pixelScaleToGray(), c.pixelFlag) << (c.pixel ? c.pixel : "unset");
        // The disabling variable wins: in the last row it clears the options as well as the pixel
        // flag, though the other variable says "true".
        EXPECT_EQ(info.scaleToGrayOptions(), c.options) << (c.disable ? "disabled" : "enabled");
    }
    // The environment belongs to the whole process, so it is cleared for the tests that follow.
    unsetenv("VEXADISABLESCALETOGRAY");
    unsetenv("VEXA_USEPIXEL_SCALETOGRAY");
}

TEST(SysRes, HandsTheContextToOneUserAtATime)
{
    DeviceContext dc{DeviceCaps{}};
    SysRes res(&dc);
    DeviceContext* held = nullptr;
    ASSERT_EQ(res.acquire(held), 0u);
    EXPECT_EQ(held, &dc);
    DeviceContext* wrong = nullptr;
    EXPECT_EQ(codeOf(res.release(wrong)), kErrBadArgument) << "another handle: the lock stays held";
    Error seen = 0;
    std::thread second([&] {
        DeviceContext* mine = nullptr;
        seen = res.acquire(mine);
        // The context is given back only if it was obtained; otherwise mine is still null.
        if (!seen)
            res.release(mine);
    });
    // The pause gives the second thread time to reach acquire while this thread still holds the
    // context.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(res.release(held), 0u);
    EXPECT_EQ(held, nullptr);
    // seen is written by the other thread without a lock, so it may only be read after the join.
    second.join();
    EXPECT_EQ(seen, 0u) << "the second user gets the context once the first gives it back";

    // A holder that keeps the lock past a waiter's time-out: the waiter gets code 16.
    BedSem lock;
    ASSERT_EQ(lock.request(BedSem::kNoLimit), 0u);
    Error timedOut = 0;
    std::thread waiter([&] { timedOut = lock.request(50); });
    // The waiter is joined before the lock is released, so its request can end in no other way
    // than by its limit.
    waiter.join();
    EXPECT_EQ(codeOf(timedOut), kErrLockTimeout);
    EXPECT_EQ(lock.release(), 0u);
}

TEST(SysRes, TheToolkitDescribesItsDisplayWhenItStarts)
{
    // The display's properties have to be set before the toolkit starts, because the shared
    // description is made during the start.
    setDesktopCaps(paletteDisplay(true, 8));
    rcStruct rc{sizeof rc, 0};
    ASSERT_EQ(SimTbsInitialize(0, nullptr, &rc), 0);
    EXPECT_TRUE(DevInfoPaletteActive());
    DeviceContext dc(paletteDisplay(true, 8));
    DevInfoRealizePalette(&dc);
    // An 8-bit palette display takes 1 << 8 = 256 entries from the shared palette.
    EXPECT_EQ(dc.realised().size(), 256u);
    EXPECT_EQ(SimTbsTerminate(&rc), 0);
    EXPECT_FALSE(DevInfoPaletteActive());
    // The default display is put back, both for the second start here and for later tests in this
    // process.
    setDesktopCaps(DeviceCaps{});
    ASSERT_EQ(SimTbsInitialize(0, nullptr, &rc), 0);
    EXPECT_FALSE(DevInfoPaletteActive()) << "a true-colour display";
    EXPECT_EQ(DevInfoScaleToGrayOptions(), 0x1Fu);
    SimTbsTerminate(&rc);
}

} // namespace
