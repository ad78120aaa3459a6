// What the editor tests share: the committed artwork (by its path from the
// source folder, ARTWORK_DIR, which the test target defines), pictures compared pixel by pixel, and a
// host's top-level window for an editor to open in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/Surface.h"
#include "platform/Window.h"

inline bool loadArtwork(const std::string& name, platform::Surface& out)
{
    std::ifstream file(std::string(ARTWORK_DIR) + "/" + name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return platform::decodeBitmap(bytes.data(), bytes.size(), out);
}

// Pixels that differ, with the first of them, for a readable failure.
inline ::testing::AssertionResult samePicture(const platform::Surface& shown, const platform::Surface& expected)
{
    if (shown.width() != expected.width() || shown.height() != expected.height())
        return ::testing::AssertionFailure() << "size " << shown.width() << "x" << shown.height();
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at " << firstX << "," << firstY
                                         << ": " << std::hex << shown.pixel(firstX, firstY) << " instead of "
                                         << expected.pixel(firstX, firstY);
}

// A shown top-level window of a registered class, with the editor's size.
class TestHostWindow {
public:
    TestHostWindow(const char* windowClass, int x, int y, int width, int height)
    {
        window = platform::createWindow(windowClass, nullptr, platform::WindowKind::kTopLevel, nullptr, x, y, width,
                                        height);
        platform::showWindow(window);
    }
    ~TestHostWindow() { platform::destroyWindow(window); }
    TestHostWindow(const TestHostWindow&) = delete;
    TestHostWindow& operator=(const TestHostWindow&) = delete;
    platform::NativeWindow native() const { return platform::nativeWindow(window); }
    platform::WindowHandle window;
};
