// SPDX-License-Identifier: GPL-2.0
// Runs the fault script (fault_script.txt, or MCU_SCRIPT) against the driver
// on ksim's panel model and, with MCU_TRANSCRIPT set, writes what went over
// the wire after each step in the form the guest's run prints, so that
// tests/cross-model can compare the two hosts of the microcontroller.
#include "fp_fixture.hpp"

#include <fstream>
#include <sstream>

namespace
{

std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

class CrossScript : public fptest::FpFixture
{
  protected:
    // One step; returns its lines: the step, the frames, the result.
    std::vector<std::string> step(const std::vector<std::string> &words)
    {
        std::string line;
        for (auto &w : words)
            line += (line.empty() ? "" : " ") + w;
        std::vector<std::string> out{"$ " + line};
        std::string result;
        if (words[0] == "read" && words.size() == 2) {
            std::string v = proc_read("fp/" + words[1]);
            result = "= " + (v.rfind("<error", 0) == 0 ? "error" : trimmed(v));
        } else if (words[0] == "write" && words.size() == 3) {
            bool ok = proc_write("fp/" + words[1], words[2] + "\n") > 0;
            result = ok ? "= ok" : "= error";
        } else {
            EXPECT_EQ(panel->command(line), 0) << "refused: " << line;
        }
        settle();
        for (auto &t : panel->transcript())
            out.push_back(t);
        EXPECT_EQ(panel->command("clear"), 0);
        if (!result.empty())
            out.push_back(result);
        return out;
    }
};

TEST_F(CrossScript, RunsOnThePanelModel)
{
    const char *path = getenv("MCU_SCRIPT");
    std::ifstream in(path ? path : MCU_FAULT_SCRIPT);
    ASSERT_TRUE(in) << "no script";
    ASSERT_EQ(panel->command("clear"), 0);
    std::vector<std::string> all;
    std::string line;
    size_t steps = 0;
    while (std::getline(in, line)) {
        std::istringstream ws(line);
        std::vector<std::string> words;
        for (std::string w; ws >> w;)
            words.push_back(w);
        if (words.empty() || words[0][0] == '#')
            continue;
        auto out = step(words);
        all.insert(all.end(), out.begin(), out.end());
        steps++;
    }
    EXPECT_GT(steps, 10u);
    if (const char *dest = getenv("MCU_TRANSCRIPT")) {
        std::ofstream f(dest);
        for (auto &l : all)
            f << l << "\n";
        ASSERT_TRUE(f.good()) << dest;
    }
}

// ksim's host of the core refuses what the core cannot hold, loudly.
using PanelModelHost = fptest::FpFixture;

TEST_F(PanelModelHost, RefusesRulesItCannotHold)
{
    ksim::PanelModel::Rule r;
    r.cmd = 0x99; // a code nothing sends
    r.action = ksim::PanelModel::Action::Before;
    r.inject = ksim::Bytes(PANEL_INJECT_MAX + 1, 0x5a);
    EXPECT_THROW(panel->add_rule(r), std::invalid_argument);
    r.inject.clear();
    r.action = ksim::PanelModel::Action::Drop;
    for (int i = 0; i < PANEL_RULES_MAX; i++)
        panel->add_rule(r);
    EXPECT_THROW(panel->add_rule(r), std::length_error);
    panel->clear_rules();
    panel->add_rule(r);
}

} // namespace
