// The shared pyramid: its depth rule and the order of its level loop.
#include "resampling/pyramid.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(PyramidDepth, StopsAtTheSmallestExtentTheOperationNeeds) {
    constexpr int deep = std::numeric_limits<int>::max();
    struct Case {
        int requested;
        std::int64_t rows, columns, smallest;
        int depth;
    };
    const Case cases[] = {
        {deep, 1, 1, 1, 1},      {deep, 2, 2, 1, 2},    {deep, 2, 2, 2, 1},       {deep, 1024, 1024, 1, 11},
        {deep, 1024, 1024, 2, 10}, {deep, 4, 1024, 1, 3}, {deep, 1025, 769, 1, 10}, {deep, 1, 4096, 1, 1},
        {3, 1024, 1024, 1, 3},   {1, 1024, 1024, 1, 1}, {0, 1024, 1024, 1, 1},    {-7, 1024, 1024, 1, 1},
        {deep, 0, 0, 1, 1},      {deep, 512, 512, 256, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested << " over " << c.rows << " x " << c.columns << ", smallest "
                                        << c.smallest);
        EXPECT_EQ(resampling::pyramid_depth(c.requested, c.rows, c.columns, c.smallest), c.depth);
    }
}

// A level that records what the loop does to it.
struct Level {
    Level(int position_, std::vector<std::string>* log_) : position(position_), log(log_) {}
    Level(const Level&) = delete;
    int position;
    std::vector<std::string>* log;
    ~Level() { log->push_back("drop " + std::to_string(position)); }
};

struct Walk {
    std::vector<std::string> log;
    Level base{0, &log};

    // stop_before: the walk's go_on ends before that level; levels_made: the build's go_on ends
    // after that many levels (-1: never).
    std::vector<std::string> run(int depth, int stop_before = -1, int levels_made = -1) {
        {
            int made = 0;
            resampling::Pyramid<Level> pyramid(
                base, depth,
                [&](Level& finer, int position) {
                    log.push_back("make " + std::to_string(position) + " from " + std::to_string(finer.position));
                    ++made;
                    return std::make_unique<Level>(position, &log);
                },
                [&] { return made != levels_made; });
            int next = pyramid.levels() - 1;
            pyramid.collapse(
                [&](Level& level, int position) {
                    EXPECT_EQ(level.position, position);
                    log.push_back("work " + std::to_string(position));
                },
                [&](Level& coarse, Level& finer) {
                    log.push_back("rebuild " + std::to_string(finer.position) + " from " +
                                  std::to_string(coarse.position));
                },
                [&] { return next-- != stop_before; });
            log.push_back("end");
        }
        std::vector<std::string> result;
        result.swap(log);
        return result;
    }
};

TEST(PyramidLoop, BuildsDownwardThenWorksAndRebuildsFromTheCoarsest) {
    Walk walk;
    const std::vector<std::string> expected = {"make 1 from 0",    "make 2 from 1", "work 2", "rebuild 1 from 2",
                                               "drop 2",           "work 1",        "rebuild 0 from 1",
                                               "drop 1",           "work 0",        "end"};
    EXPECT_EQ(walk.run(3), expected);
    EXPECT_EQ(walk.run(1), (std::vector<std::string>{"work 0", "end"}));
    EXPECT_EQ(walk.run(0), (std::vector<std::string>{"work 0", "end"}));
}

// go_on() ending the walk: the remaining coarser levels go without a rebuild, and the last work
// runs where the walk stopped.
TEST(PyramidLoop, StoppingEarlyDropsTheRemainingLevelsWithoutRebuilding) {
    Walk walk;
    const std::vector<std::string> stopped_after_coarsest = {
        "make 1 from 0", "make 2 from 1", "work 2", "rebuild 1 from 2", "drop 2", "work 1", "end", "drop 1"};
    EXPECT_EQ(walk.run(3, 1), stopped_after_coarsest);
    const std::vector<std::string> stopped_at_once = {"make 1 from 0", "work 1", "end", "drop 1"};
    EXPECT_EQ(walk.run(2, 1), stopped_at_once);
}

// The build's go_on ending it: the pyramid holds the levels made so far, and the walk works on
// them alone.
TEST(PyramidLoop, BuildStoppedEarlyWorksOnTheLevelsMade) {
    Walk walk;
    const std::vector<std::string> one_level = {"make 1 from 0",    "work 1", "rebuild 0 from 1",
                                                "drop 1",           "work 0", "end"};
    EXPECT_EQ(walk.run(4, -1, 1), one_level);
    EXPECT_EQ(walk.run(4, -1, 0), (std::vector<std::string>{"work 0", "end"}));
}

}  // namespace
