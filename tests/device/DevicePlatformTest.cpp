// The device's side of the platform layer, as the platform tree's module builds it
// (TARN_PLATFORM_SOONG, on a device): properties through libcutils, compiled against its own
// header, and the log sink over liblog's loggers of Android 11 and later. The device's functions
// are the recording stand-ins of DeviceStandIns.h.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform/Properties.h"
#include "retriever/TarnHostHooks.h"
#include "tests/device/DeviceStandIns.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stops the build if the flag is missing, since these tests would otherwise run against the host's
// side of the layer.
static_assert(TARN_ON_DEVICE, "built as for a device");
// The limit includes the terminator, so 91 characters fit and the 92 used below are one too many.
static_assert(PROPERTY_VALUE_MAX == 92, "libcutils' limit");

// The sink is state of the whole process, so it is removed after each test. The calls this makes
// are recorded too, but the Reset() before the next test clears them, so each test sees just its
// own.
class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { device::Reset(); }
    void TearDown() override { TARN::setLogSink(nullptr); }
};

using DeviceProperties = DeviceTest;

TEST_F(DeviceProperties, AreReadFromTheDevice) {
    ASSERT_EQ(property_set("persist.sys.language", "fr"), 0);  // as setprop would
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(TARN::getProperty("persist.sys.language", value, ""), 2);
    EXPECT_STREQ(value, "fr");
    EXPECT_EQ(TARN::getProperty("debug.libtarnengine.filteraudio", value, "1"), 1);
    EXPECT_STREQ(value, "1");
    // The default travels to the device with each read, as the second argument, so it is the
    // device that falls back to it for the unset name.
    EXPECT_THAT(device::Calls(), ElementsAre("property_set(persist.sys.language, fr)",
                                             "property_get(persist.sys.language, )",
                                             "property_get(debug.libtarnengine.filteraudio, 1)"));
}

TEST_F(DeviceProperties, AHostSetsThemOnTheDevice) {
    EXPECT_EQ(TARN::setProperty("debug.libtarnengine.filteraudio", "0"), 0);
    // The null value reaches the device as an empty string, as the second recorded call shows, and
    // the default applies again afterwards.
    EXPECT_EQ(TARN::setProperty("debug.libtarnengine.filteraudio", nullptr), 0);  // unsets
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(property_get("debug.libtarnengine.filteraudio", value, "1"), 1);
    EXPECT_STREQ(value, "1");
    EXPECT_THAT(device::Calls(), ElementsAre("property_set(debug.libtarnengine.filteraudio, 0)",
                                             "property_set(debug.libtarnengine.filteraudio, )",
                                             "property_get(debug.libtarnengine.filteraudio, 1)"));
}

TEST_F(DeviceProperties, WhatCannotBeSetFails) {
    // Too long for the library's contract: the device is not asked.
    EXPECT_EQ(TARN::setProperty("persist.sys.language", std::string(92, 'x').c_str()), -1);
    EXPECT_EQ(TARN::setProperty(std::string(256, 'k').c_str(), "1"), -1);
    EXPECT_EQ(TARN::setProperty(nullptr, "1"), -1);
    EXPECT_THAT(device::Calls(), IsEmpty());
    // Refused by the device.
    device::RefuseProperties();
    // Also -1, but this time the call is recorded: the device was asked and its refusal was passed
    // on.
    EXPECT_EQ(TARN::setProperty("persist.sys.language", "fr"), -1);
    EXPECT_THAT(device::Calls(), ElementsAre("property_set(persist.sys.language, fr)"));
}

TEST_F(DeviceProperties, NullArgumentsNeverReachTheDevice) {
    char value[PROPERTY_VALUE_MAX];
    // A null name still fills the buffer with the default and returns its length, so the caller
    // has a usable string. With a null buffer nothing can be written and the result is 0.
    EXPECT_EQ(TARN::getProperty(nullptr, value, "dflt"), 4);
    EXPECT_STREQ(value, "dflt");
    EXPECT_EQ(TARN::getProperty("persist.sys.language", nullptr, "dflt"), 0);
    EXPECT_THAT(device::Calls(), IsEmpty());
}

// A sink is a plain function without a context argument, so its lines have to go to a global,
// which each test that reads it clears first.
std::vector<std::string> gSinkLines;
void RecordingSink(int priority, const char* tag, const char* text) {
    gSinkLines.push_back(std::to_string(priority) + " " + tag + ": " + text);
}
void OtherSink(int, const char*, const char*) {}

// One line as liblog hands it to `logger`.
void LogThrough(__android_logger_function logger, int priority, const char* tag, const char* text) {
    const __android_log_message record = {sizeof(record), 0, priority, tag, nullptr, 0, text};
    logger(&record);
}

using DeviceLog = DeviceTest;

TEST_F(DeviceLog, ASinkReceivesEveryLineDebugIncluded) {
    gSinkLines.clear();
    TARN::setLogSink(RecordingSink);
    EXPECT_EQ(device::MinimumPriority(), ANDROID_LOG_DEBUG);
    LogThrough(device::InstalledLogger(), ANDROID_LOG_DEBUG, "TarnMetadataRetriever", "a line");
    EXPECT_THAT(gSinkLines, ElementsAre("3 TarnMetadataRetriever: a line"));
    // The priority is lowered before the logger is installed, so debug lines are let through from
    // the moment the sink is in place.
    EXPECT_THAT(device::Calls(), ElementsAre("set_minimum_priority(3)", "set_logger(another)"));
}

TEST_F(DeviceLog, NoSinkRestoresLogdAndThePriority) {
    TARN::setLogSink(RecordingSink);
    TARN::setLogSink(OtherSink);  // a second sink replaces the first in place
    TARN::setLogSink(nullptr);
    EXPECT_EQ(device::InstalledLogger(), __android_log_logd_logger);
    EXPECT_EQ(device::MinimumPriority(), ANDROID_LOG_INFO);
    // The second sink causes no calls, because the installed logger stays and just its target
    // changes. Removal runs in the opposite order: logd's logger first, then the priority back to
    // 4, which is INFO.
    EXPECT_THAT(device::Calls(), ElementsAre("set_minimum_priority(3)", "set_logger(another)",
                                             "set_logger(logd)", "set_minimum_priority(4)"));
}

TEST_F(DeviceLog, ALineInFlightWhenTheSinkGoesReachesLogd) {
    gSinkLines.clear();
    TARN::setLogSink(RecordingSink);
    // Stands for a thread that fetched the logger just before the sink was removed and calls it
    // afterwards.
    const __android_logger_function forwarder = device::InstalledLogger();
    TARN::setLogSink(nullptr);
    // Clears the calls made by installing and removing the sink, so the list below holds just what
    // the late line causes.
    device::Reset();
    LogThrough(forwarder, ANDROID_LOG_WARN, "Tag", "late");
    EXPECT_THAT(gSinkLines, IsEmpty());
    EXPECT_THAT(device::Calls(), ElementsAre("logd(Tag: late)"));
}

}  // namespace
