// The scan's messages before and after the first CreateSyclQueue of a process (this test needs
// a process of its own: nothing may have called CreateSyclQueue before it).
#include "device_library.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DeviceScanMessages, ReachTheRecordOfTheLatestCreateSyclQueue) {
    const OrvoLibrary& lib = device_exports();
    const std::vector<std::string> started_and_finished_0 = {"0 info Device scan started (AdaptiveCpp)",
                                                             "0 info Device scan finished"};

    EXPECT_EQ(scan_devices().size(), 1u);
    EXPECT_TRUE(host_journal.empty()) << "before any CreateSyclQueue the messages go to the do-nothing defaults";

    const HostCallbacks first = journal_callbacks(0), second = journal_callbacks(1);
    QueueHandle queue = lib.create_queue("cpu", &first);
    ASSERT_NE(queue, nullptr);
    scan_devices();
    EXPECT_EQ(host_journal, started_and_finished_0);

    host_journal.clear();
    EXPECT_EQ(lib.create_queue("GpuDiscrete/CUDA/none/none/0", &second), nullptr);
    scan_devices();
    EXPECT_EQ(host_journal, (std::vector<std::string>{"1 info Device scan started (AdaptiveCpp)",
                                                      "1 info Device scan finished"}));
    lib.destroy_queue(queue);
}

}  // namespace
