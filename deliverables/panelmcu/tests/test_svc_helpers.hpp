// SPDX-License-Identifier: GPL-2.0
// Helpers shared by the LED, clock, power and version tests.
#pragma once

#include "fp_fixture.hpp"

namespace fptest {

// A rule for the panel's answers to cmd (count -1: every answer).
inline ksim::PanelModel::Rule rule(uint8_t cmd, ksim::PanelModel::Action a,
                                   int count = -1, int param = 0) {
  ksim::PanelModel::Rule r;
  r.cmd = cmd;
  r.action = a;
  r.count = count;
  r.param = param;
  return r;
}

// The command codes the driver sent, in order.
inline std::vector<uint8_t> sent_cmds(const ksim::PanelModel &panel) {
  std::vector<uint8_t> out;
  for (auto &f : panel.frames())
    out.push_back(f.cmd);
  return out;
}

inline ksim::Bytes le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace fptest
