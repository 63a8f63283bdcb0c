// The editor through the LV2 X11 UI, as a host gives it a parent window and instance access: the
// real page in the web view, on a private Xvfb, opened and closed ten times.
#include "Lv2Host.h"
#include "Reference.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace lv2test;

namespace
{
const std::string root = "/HollowmereLoopReviver/";
constexpr int pageTimeoutMs = 60000; // a shared, busy machine can take a while to start WebKit

size_t countLines (const char* log, const std::string& part)
{
    const auto lines = reference::logLines (log);
    return (size_t) std::count_if (lines.begin(), lines.end(), [&] (const std::string& l) { return l.find (part) != std::string::npos; });
}

// The host side of one open editor: parent window, features, idle calls and DSP runs.
struct OpenUi
{
    OpenUi (Instance& dspIn, Display* displayIn) : dsp (dspIn), display (displayIn)
    {
        auto& w = World::shared();
        LilvUIs* uis = lilv_plugin_get_uis (w.plugin);
        const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
        library = dlopen (binary, RTLD_NOW);
        lilv_free (binary);
        lilv_uis_free (uis);
        if (library == nullptr)
        {
            lilv_free (bundle);
            return;
        }
        auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        for (uint32_t i = 0; getDescriptor != nullptr && (descriptor = getDescriptor (i)) != nullptr; ++i)
            if (uiUri == descriptor->URI)
                break;
        if (descriptor == nullptr)
        {
            lilv_free (bundle);
            return;
        }

        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1376, 768, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        resize.handle = this;
        resize.ui_resize = [] (LV2UI_Feature_Handle h, int width, int height)
        {
            auto* self = static_cast<OpenUi*> (h);
            self->requestedSizes.emplace_back (width, height);
            XResizeWindow (self->display, self->parent, (unsigned) width, (unsigned) height);
            return 0;
        };
        const LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) parent };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (dsp.get()) };
        const LV2_Feature mapFeature { LV2_URID__map, &w.urids.mapFeature };
        const LV2_Feature unmapFeature { LV2_URID__unmap, &w.urids.unmapFeature };
        const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* features[] = { &parentFeature, &instanceFeature, &mapFeature, &unmapFeature, &resizeFeature, &idleFeature, nullptr };

        handle = descriptor->instantiate (descriptor, HLR_LV2_URI, bundle, write, this, &widget, features);
        lilv_free (bundle);
        if (handle != nullptr && descriptor->extension_data != nullptr)
            idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    }

    ~OpenUi() { close(); }

    void close()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        handle = nullptr;
        if (parent != 0)
            XDestroyWindow (display, parent);
        parent = 0;
        XSync (display, False);
        if (library != nullptr)
            dlclose (library);
        library = nullptr;
    }

    // One host cycle: the editor's idle call, the server's events, and a block of audio.
    void cycle()
    {
        if (idle != nullptr)
            idle->idle (handle);
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);
        }
        dsp.run (silence, 256);
        for (const auto& [path, value] : dsp.sentBack())
            sent[path] = value;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    bool cycleUntil (const std::function<bool()>& done, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            cycle();
            if (done())
                return true;
        }
        return false;
    }

    void click (int x, int y)
    {
        XTestFakeMotionEvent (display, DefaultScreen (display), x, y, 0);
        XTestFakeButtonEvent (display, 1, True, 0);
        XTestFakeButtonEvent (display, 1, False, 0);
        XFlush (display);
    }

    static void write (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

    Instance& dsp;
    Display* display;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    Window parent = 0;
    LV2UI_Resize resize {};
    std::vector<std::pair<int, int>> requestedSizes;
    std::map<std::string, float> sent; // parameter values the plug-in sent back, by path
    float silence[256] = {};
};
} // namespace

TEST (Lv2Editor, OpensInTheHostsWindowFollowsThePageAndClosesCleanlyTenTimes)
{
    ASSERT_NE (World::shared().plugin, nullptr);
    const auto& server = testDisplay();
    if (! server.ready)
    {
        if (std::getenv ("CI") != nullptr)
            FAIL() << "no test display: " << server.problem;
        GTEST_SKIP() << "no test display: " << server.problem;
    }
    Display* display = XOpenDisplay (server.name.c_str());
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (descendants().empty());

    Instance dsp (World::shared(), 48000, 256);
    ASSERT_TRUE (dsp.ok());
    const std::string mute = root + "Mute";
    bool muted = false;

    for (int open = 1; open <= 10; ++open)
    {
        SCOPED_TRACE ("open #" + std::to_string (open));
        OpenUi ui (dsp, display);
        ASSERT_NE (ui.handle, nullptr);
        ASSERT_NE (ui.widget, nullptr);
        ASSERT_NE (ui.idle, nullptr);
        ASSERT_TRUE (ui.cycleUntil ([&] { return countLines ("ui_trace.log", "[UI READY]") >= (size_t) open; }, pageTimeoutMs));
        // The editor asks for its default size, the faceplate's aspect at half its size.
        ASSERT_FALSE (ui.requestedSizes.empty());
        EXPECT_EQ (ui.requestedSizes.back(), std::make_pair (1376, 768));

        if (open == 1)
        {
            // Host to page: a value the host sets reaches the page.
            dsp.setParameter (root + "Input_Gain", 7.5f);
            EXPECT_TRUE (ui.cycleUntil ([&] { return countLines ("ui_trace.log", "[DSP->UI] path=/HollowmereLoopReviver/Input_Gain value=7.5000") >= 1; }, 5000));
            // The first editor of a process plays the splash over the panel first.
            ui.cycleUntil ([] { return false; }, 5500);
        }

        // Page to host: a click on the mute box (its centre, 2540 × 1092 on the faceplate, at half
        // size) comes back from the plug-in as the parameter's new value.
        muted = ! muted;
        ui.click (1270, 546);
        EXPECT_TRUE (ui.cycleUntil ([&] { return ui.sent.count (mute) != 0 && (ui.sent[mute] >= 0.5f) == muted; }, 10000))
            << "sent back: " << (ui.sent.count (mute) != 0 ? std::to_string (ui.sent[mute]) : std::string ("nothing"));
        // Through the page: the click went the page's way into the host parameter.
        EXPECT_EQ (countLines ("ui_trace.log", std::string ("[UI->DSP] path=/HollowmereLoopReviver/Mute value=") + (muted ? "1.0000" : "0.0000")),
                   (size_t) (open + (muted ? 1 : 0)) / 2);

        ui.close();
        std::vector<std::string> left;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (15);
        while (! (left = descendants()).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        std::string listing;
        for (const auto& l : left)
            listing += l + "\n";
        ASSERT_TRUE (left.empty()) << "after close:\n" << listing;
    }
    XCloseDisplay (display);
}
