#pragma once
// The figures a fuzz test prints when it ends: its cases, what they ended in (success, or the
// failure's error code), the faults found, the whole time and the longest case.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>

namespace tvx_test {

class fuzz_report {
public:
    using clock = std::chrono::steady_clock;

    fuzz_report(std::string target, unsigned seed) : target_(std::move(target)), seed_(seed) {}

    // One case: what it ended in, how long it took, and how many faults it showed.
    void add(const std::string& outcome, clock::duration took, int faults = 0) {
        ++cases_;
        ++outcomes_[outcome];
        faults_ += faults;
        if (took > longest_) longest_ = took;
    }

    int cases() const noexcept { return cases_; }
    int faults() const noexcept { return faults_; }

    void print() const {
        const auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::printf("%s fuzz, seed %u: %d cases in %.2f s (longest %.1f ms), %d faults;", target_.c_str(), seed_,
                    cases_, ms(clock::now() - started_) / 1000, ms(longest_), faults_);
        for (const auto& [outcome, count] : outcomes_) std::printf(" %s %d,", outcome.c_str(), count);
        std::printf("\n");
        std::fflush(stdout);
    }

private:
    std::string target_;
    unsigned seed_;
    clock::time_point started_ = clock::now();
    clock::duration longest_{};
    std::map<std::string, int> outcomes_;
    int cases_ = 0;
    int faults_ = 0;
};

// "succeeded", or the failure's error code as "<category> <value>".
inline std::string outcome_of(bool succeeded, const std::error_code& code) {
    if (succeeded) return "succeeded";
    return std::string(code.category().name()) + " " + std::to_string(code.value());
}

}  // namespace tvx_test
