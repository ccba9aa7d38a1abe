// Cancel latency: for records at the far end of what each cancellable export accepts, the time
// from the call to its return when the host answers cancel_requested with true from its first
// question on. A tool, not a test (it times): run
//     build/tests/faults/cancel_latency
// on the host processor; each line gives the export, the record, the seconds to return, and when
// the object reported progress 0 and when the host was first asked (-1: never). The
// records of the least work (one iteration, one time step, a trace length of 0.5) show what the
// setup before the first question costs.
#include "host_library.hpp"

#include <orvo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// When the host heard from the call first (progress 0, the object built) and was first asked.
std::chrono::steady_clock::time_point first_progress, first_question;
// Shared by the two callbacks and main: each flag keeps its time point from being overwritten
// after the first event, and main clears both before every call, so each printed time belongs to
// the current record.
bool heard = false, asked = false;

// Stamps only the first question of a call, and answers yes to every question, so a cancellable
// export should stop at its first report.
bool always_cancel() {
    if (!asked) first_question = std::chrono::steady_clock::now();
    asked = true;
    return true;
}

// The progress value is ignored; only the moment of the first report is kept.
void note_progress(double) {
    if (!heard) first_progress = std::chrono::steady_clock::now();
    heard = true;
}

// Builds the same terrain on every run: a sinusoid of amplitude 20 plus a small step of 0.3 x ((7x
// + 13y) mod 5), between 0 and 1.2. For x = 1, y = 0 the step is 0.3 x 2 = 0.6.
std::vector<float> hills(int width, int height) {
    // The cell count is formed in size_t, so a product of width and height beyond the int range is
    // not computed in int.
    std::vector<float> h(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            h[static_cast<std::size_t>(y) * width + x] = 20.0f * std::sin(0.011f * x) * std::cos(0.007f * y) +
                                                         0.3f * static_cast<float>((x * 7 + y * 13) % 5);
    return h;
}

// A call of an export on grids made beforehand (prepare() makes them, outside the timing).
using Call = std::function<ExportStatus(QueueHandle, const HostCallbacks*)>;
// `what` is both the printed label and the text the command-line filter searches; `prepare` builds
// the inputs so that main can start the clock after it returns.
struct Record {
    std::string what;
    std::function<Call()> prepare;
};

// The label's number comes from std::to_string, so it prints with six decimals, e.g. "1.000000".
Record erosion(int width, int height, float iterations) {
    return {"ParallelErosionSimulation " + std::to_string(width) + "x" + std::to_string(height) + " iterations " +
                std::to_string(iterations),
            [=]() -> Call {
                // One static per lambda expression: the export is looked up once, on the first
                // prepare of any erosion record, and shared by all of them.
                static const auto fn = test_host::library_export<decltype(&::ParallelErosionSimulation)>(
                    "ParallelErosionSimulation");
                // The arrays are made and filled here, inside prepare, so neither their allocation
                // nor the terrain generation is timed.
                std::vector<float> h = hills(width, height), f(h.size()), d(h.size()), e(h.size());
                ParallelErosionParameters p{};
                p.width = width;
                p.height = height;
                p.world_size = static_cast<float>(width);
                p.height_scale = 1.0f;
                p.feature_length = 16.0f;
                p.iterations = iterations;
                p.seed = 1;
                // The captured vectors are copies owned by the returned Call; `mutable` keeps them
                // non-const, so data() yields the float* the export takes.
                return [=](QueueHandle q, const HostCallbacks* c) mutable {
                    return fn(q, h.data(), nullptr, f.data(), d.data(), nullptr, e.data(), &p, c);
                };
            }};
}

Record dunes(int side, float duration) {
    return {"DuneSimulation " + std::to_string(side) + "x" + std::to_string(side) + " duration " +
                std::to_string(duration),
            [=]() -> Call {
                static const auto fn = test_host::library_export<decltype(&::DuneSimulation)>("DuneSimulation");
                // The second array starts at 0.5 in every cell.
                std::vector<float> h = hills(side, side), s(h.size(), 0.5f), o(h.size());
                DuneParameters p{};
                p.width = p.height = side;
                p.duration = duration;
                p.angle = 33.0f;
                p.terrain_size = static_cast<float>(side);
                p.height_scale = 1.0f;
                return [=](QueueHandle q, const HostCallbacks* c) mutable {
                    return fn(q, h.data(), s.data(), o.data(), &p, c);
                };
            }};
}

Record thermal(int side, float amount) {
    return {"ThermalSimulation " + std::to_string(side) + "x" + std::to_string(side) + " amount " +
                std::to_string(amount),
            [=]() -> Call {
                static const auto fn = test_host::library_export<decltype(&::ThermalSimulation)>("ThermalSimulation");
                std::vector<float> h = hills(side, side), l(h.size()), w(h.size());
                ThermalParameters p{};
                p.width = p.height = side;
                p.amount = amount;
                p.weathering_rate = 3.0f;
                p.weathering_character = 0.6f;
                p.talus_angle = 30.0f;
                p.feature_size = 8.0f;
                p.world_size = static_cast<float>(side);
                p.height_scale = 1.0f;
                p.transit_loss = 0.3f;
                return [=](QueueHandle q, const HostCallbacks* c) mutable {
                    return fn(q, h.data(), l.data(), w.data(), nullptr, nullptr, &p, c);
                };
            }};
}

Record flow(int side, float trace_length) {
    return {"FlowSimulation " + std::to_string(side) + "x" + std::to_string(side) + " trace_length " +
                std::to_string(trace_length),
            [=]() -> Call {
                static const auto fn = test_host::library_export<decltype(&::FlowSimulation)>("FlowSimulation");
                std::vector<float> h = hills(side, side), m(h.size());
                FlowParameters p{};
                p.width = p.height = side;
                p.trace_length = trace_length;
                p.raise = 1.0f;
                p.seed = 7;
                return [=](QueueHandle q, const HostCallbacks* c) mutable {
                    return fn(q, h.data(), m.data(), nullptr, &p, c);
                };
            }};
}

Record colour(int side, float trace_length) {
    return {"ColorTransportSimulation " + std::to_string(side) + "x" + std::to_string(side) + " trace_length " +
                std::to_string(trace_length),
            [=]() -> Call {
                static const auto fn =
                    test_host::library_export<decltype(&::ColorTransportSimulation)>("ColorTransportSimulation");
                // The three colour channels start at the flat values 0.2, 0.5 and 0.8.
                std::vector<float> h = hills(side, side), c0(h.size(), 0.2f), c1(h.size(), 0.5f), c2(h.size(), 0.8f);
                ColorTransportParameters p{};
                p.width = p.height = side;
                p.trace_length = trace_length;
                p.color_inertia = 0.5f;
                p.blend = 0.5f;
                p.raise = 1.0f;
                p.carry_length = 0.5f;
                p.seed = 7;
                return [=](QueueHandle q, const HostCallbacks* c) mutable {
                    return fn(q, h.data(), c0.data(), c1.data(), c2.data(), nullptr, nullptr, &p, c);
                };
            }};
}

}  // namespace

int main(int argc, char** argv) {
    // A substring filter on the labels: with no argument `only` is empty and every record runs.
    const std::string only = argc > 1 ? argv[1] : "";
    // The records with one iteration, a duration of 0.5/2560 and a trace length of 0.5 are the
    // least-work ones the header describes; the others take each export's work to large values on
    // small and large grids.
    const std::vector<Record> records{
        erosion(16, 12, 2.0e9f),     erosion(1024, 1024, 1.0f),   erosion(1024, 1024, 2.0e9f),
        dunes(32, 781250.0f),        dunes(1024, 0.5f / 2560.0f), dunes(1024, 781250.0f),
        thermal(1024, 781250.0f),    flow(1024, 0.5f),            flow(16, 1.0e5f),            flow(1024, 1.0e5f),   flow(1024, 2.0e6f),
        colour(16, 1.0e5f),          colour(16, 3.0e7f),          colour(1024, 1.0e5f), colour(1024, 2.0e6f),
    };
    // Value-initialised, so every callback other than the two set below stays null.
    HostCallbacks callbacks{};
    callbacks.cancel_requested = &always_cancel;
    callbacks.progress = &note_progress;
    // One host-processor queue serves every record; the same callbacks record is given to the
    // queue and to each call.
    const QueueHandle queue = test_host::library().create_queue("cpu", &callbacks);
    for (const Record& r : records) {
        if (!only.empty() && r.what.find(only) == std::string::npos) continue;
        // prepare runs before `start` is taken, so only the export call itself falls inside the
        // timed span.
        Call call = r.prepare();
        // Cleared per record, so a record whose call never reports or never asks prints -1 rather
        // than the previous record's time.
        heard = asked = false;
        const auto start = std::chrono::steady_clock::now();
        const ExportStatus status = call(queue, &callbacks);
        const auto end = std::chrono::steady_clock::now();
        // Turns a recorded time point into seconds since `start`, or -1 when the event did not
        // happen during this call.
        const auto seconds = [&](bool happened, std::chrono::steady_clock::time_point t) {
            return happened ? std::chrono::duration<double>(t - start).count() : -1.0;
        };
        // The label is padded to 62 columns so the timings line up; the status prints as its
        // integer value.
        std::printf("%-62s status %d  %.3f s  (progress 0 at %.3f s, first question at %.3f s)\n", r.what.c_str(),
                    status, std::chrono::duration<double>(end - start).count(), seconds(heard, first_progress),
                    seconds(asked, first_question));
        // Flushed per line, so the results already printed are not held in the buffer while a
        // later, longer call runs.
        std::fflush(stdout);
    }
    test_host::library().destroy_queue(queue);
    return 0;
}
