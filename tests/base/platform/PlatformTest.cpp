/*
 * Pins down the behaviour that callers of the small platform layer rely on: properties, the log
 * and its sink, and the containers and string. Properties and the log sink are state of the whole
 * process, so the tests use property names of their own and hold the sink in a LogCapture, which
 * removes it at the end of its scope. The containers are checked through the indices they return,
 * where a negative one means failure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform/KeyedVector.h"
#include "base/platform/Log.h"
#include "base/platform/Properties.h"
#include "base/platform/String8.h"
#include "base/platform/Vector.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Properties, GetSetAndDefaults) {
    char value[PROPERTY_VALUE_MAX];
    // The result is the length of the value without its terminator, and a default counts like a
    // stored value.
    EXPECT_EQ(property_get("test.tarn.unset", value, "dflt"), 4);
    EXPECT_STREQ(value, "dflt");
    ASSERT_EQ(property_set("test.tarn.key", "abc"), 0);
    EXPECT_EQ(property_get("test.tarn.key", value, "dflt"), 3);
    EXPECT_STREQ(value, "abc");
    ASSERT_EQ(property_set("test.tarn.key", ""), 0);  // unsets
    EXPECT_EQ(property_get("test.tarn.key", value, ""), 0);
    // This many characters leave no room for the terminator, so the value is refused and not cut
    // short.
    EXPECT_EQ(property_set("test.tarn.key", std::string(PROPERTY_VALUE_MAX, 'x').c_str()), -1);
}

TEST(Log, SinkReceivesFormattedLinesOfEveryPriority) {
    TARN::test::LogCapture log;
    __android_log_print(ANDROID_LOG_DEBUG, "Tag", "value %d of %s", 7, "x");
    __android_log_print(ANDROID_LOG_WARN, "Other", "plain");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].priority, ANDROID_LOG_DEBUG);
    EXPECT_EQ(lines[0].tag, "Tag");
    EXPECT_EQ(lines[0].text, "value 7 of x");
    EXPECT_EQ(lines[1].priority, ANDROID_LOG_WARN);
}

// Without a sink the lines go where they went before one was installed: warnings to stderr
// (the library's own log, or liblog's stderr logger in a build against liblog).
TEST(Log, RemovingTheSinkRestoresTheDefaultLogger) {
#if TARN_ON_DEVICE
    GTEST_SKIP() << "on a device the default logger is logd's (tests/device/)";
#endif
    std::vector<TARN::test::LogLine> sunk;
    {
        TARN::test::LogCapture log;  // installs a sink, and removes it when it goes
        __android_log_print(ANDROID_LOG_WARN, "Tag", "to the sink");
        // Copied out while the capture still exists, so that the lines can be checked after the
        // sink is gone.
        sunk = log.lines();
    }
    ::testing::internal::CaptureStderr();
    __android_log_print(ANDROID_LOG_WARN, "Tag", "to stderr %d", 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::HasSubstr("Tag"));
    EXPECT_THAT(err, ::testing::HasSubstr("to stderr 2"));
    EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("to the sink")));
    ASSERT_EQ(sunk.size(), 1u);
    EXPECT_EQ(sunk[0].text, "to the sink");

    // A new sink takes over from the default again.
    TARN::test::LogCapture again;
    ::testing::internal::CaptureStderr();
    __android_log_print(ANDROID_LOG_WARN, "Tag", "to the new sink");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(again.count("to the new sink"), 1);
}

TEST(Vector, AddInsertAndClear) {
    TARN::Vector<int> v;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(v.add(i), i);
    EXPECT_EQ(v.insertAt(-1, 0), 0);
    // The insertion at 0 made the size 101, so inserting at size() is allowed and appends at index
    // 101.
    EXPECT_EQ(v.insertAt(1000, v.size()), 101);
    // A refused insertion changes nothing: the size is still 102 below.
    EXPECT_LT(v.insertAt(5, 500), 0);  // past the end
    ASSERT_EQ(v.size(), 102u);
    EXPECT_EQ(v[0], -1);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[100], 99);
    EXPECT_EQ(v[101], 1000);
    v.editItemAt(3) = 42;
    EXPECT_EQ(v.itemAt(3), 42);
    v.clear();
    EXPECT_TRUE(v.isEmpty());
}

TEST(KeyedVector, StaysSortedByKey) {
    android::KeyedVector<int, char> map;
    map.add(30, 'c');
    map.add(10, 'a');
    map.add(20, 'b');
    map.add(10, 'A');  // replaces
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.keyAt(0), 10);
    EXPECT_EQ(map.valueAt(0), 'A');
    EXPECT_EQ(map.keyAt(2), 30);
    EXPECT_EQ(map.indexOfKey(20), 1);
    // 25 would belong between 20 and 30, but a missing key gives a negative result and not the
    // place where it would go.
    EXPECT_LT(map.indexOfKey(25), 0);
    // Written by index and read back by key: index 1 is key 20 in sorted order.
    map.editValueAt(1) = 'z';
    EXPECT_EQ(map.valueFor(20), 'z');
}

TEST(String8, SetFormatAndClear) {
    android::String8 s;
    EXPECT_STREQ(s.c_str(), "");
    ASSERT_EQ(s.setTo("hello"), 0);
    EXPECT_EQ(s.length(), 5u);
    android::String8 t;
    t.setTo(s);
    EXPECT_STREQ(t.c_str(), "hello");
    android::String8 f = android::String8::format("%d-%s", 12, "x");
    EXPECT_STREQ(f.c_str(), "12-x");
    f.clear();
    EXPECT_EQ(f.length(), 0u);
}

}  // namespace
