// SPDX-License-Identifier: GPL-2.0
// basemod on the simulated kernel: proc entries, identity store, infrared
// sink.
#include <gtest/gtest.h>

#include <ksim/ksim.h>

extern "C" {
#include "basemod.h"
}

#include <string>
#include <vector>

namespace {

// Records what a notify callback saw: the bound variable and the entry's value at that moment.
struct Seen {
  u32 var, value;
};
std::vector<Seen> notes;
// SetUp resets both before each test, so every test starts from 0x2a and 7.
u32 plain_var = 0x2a, dec_var = 7;

// Entries without a variable record 0xdeadbeef in var so they cannot be mistaken for a real value.
void note(struct stb_proc_entry *e) {
  notes.push_back({e->var ? *e->var : 0xdeadbeef, e->value});
}

// Used as the encode callback, so a read prints the selector and the stored value in place of the
// number, e.g. "sel 1 value 5\n".
void show_selector(struct stb_proc_entry *e, struct seq_file *m) {
  seq_printf(m, "sel %u value %u\n", e->selector, e->value);
}

class Basemod : public ::testing::Test {
protected:
  // The allocation count is taken before the module loads, and TearDown compares it after
  // unloading, so anything the module leaves allocated shows up as a difference.
  void SetUp() override {
    ksim_reset();
    allocs_ = ksim_alloc_outstanding();
    ASSERT_EQ(ksim_module_load("basemod"), 0);
    notes.clear();
    plain_var = 0x2a;
    dec_var = 7;
  }
  void TearDown() override {
    ksim_module_unload("basemod");
    EXPECT_FALSE(ksim_proc_exists("t"));
    EXPECT_EQ(ksim_alloc_outstanding(), allocs_);
  }
  // A failed read returns its error code in angle brackets, e.g. "<-22>", so it fails string
  // comparisons visibly.
  std::string read(const char *path) {
    char buf[256];
    ssize_t n = ksim_proc_read(path, buf, sizeof(buf));
    return n < 0 ? "<" + std::to_string(n) + ">" : std::string(buf, size_t(n));
  }
  ssize_t write(const char *path, const std::string &v) {
    return ksim_proc_write(path, v.data(), v.size());
  }
  long allocs_ = 0;
};

TEST_F(Basemod, PlainAndDecimalEntriesShowAndTakeValues) {
  proc_dir_entry *root = stb_proc_create_root("t");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(stb_proc_create_root("t"), root); // the same root again
  stb_proc_entry *p = stb_proc_simple_add(root, "plain", &plain_var);
  stb_proc_entry *d = stb_proc_simple_add_dec(root, "dec", &dec_var);
  stb_proc_entry *n = stb_proc_simple_add_dec(root, "novar", nullptr);
  ASSERT_TRUE(p && d && n);
  EXPECT_EQ(p->value, 0x2au); // starts from the variable
  EXPECT_EQ(read("t/plain"), "0x2a\n");
  EXPECT_EQ(read("t/dec"), "7\n");
  EXPECT_EQ(read("t/novar"), "0\n");

  // any C base for plain entries, decimal ones only decimal
  for (auto [in, out] : {std::pair<const char *, u32>{"255\n", 255},
                         {"0x10", 16}, {"010", 8}, {"-1", 0xffffffffu}}) {
    EXPECT_GT(write("t/plain", in), 0) << in;
    EXPECT_EQ(plain_var, out) << in;
    EXPECT_EQ(p->value, out) << in;
  }
  EXPECT_GT(write("t/dec", "-1\n"), 0);
  EXPECT_EQ(dec_var, 0xffffffffu);
  EXPECT_EQ(read("t/dec"), "4294967295\n");
  EXPECT_GT(write("t/novar", "12"), 0);
  EXPECT_EQ(n->value, 12u);
  EXPECT_EQ(read("t/novar"), "12\n");
}

TEST_F(Basemod, BadWritesStoreNothing) {
  proc_dir_entry *root = stb_proc_create_root("t");
  stb_proc_entry *p = stb_proc_simple_add(root, "plain", &plain_var);
  stb_proc_entry *d = stb_proc_simple_add_dec(root, "dec", &dec_var);
  p->notify = note;
  d->notify = note;
  // An empty write fails the count check with -EINVAL, while "4294967296" overflows 32 bits and
  // gets -ERANGE from the parser; none of these reach the store or notify step.
  for (const char *bad : {"", "abc", "12x", "0x", "1 2", "4294967296",
                          "99999999999999999999999", "\n", "1\n\n"})
    EXPECT_LT(write("t/plain", bad), 0) << bad;
  EXPECT_EQ(write("t/plain", "abc"), -EINVAL);
  EXPECT_EQ(write("t/plain", "4294967296"), -ERANGE);
  EXPECT_LT(write("t/dec", "0x10"), 0);
  // 64 bytes exceed the 32-byte write buffer and are refused before parsing.
  EXPECT_LT(write("t/dec", std::string(64, '1')), 0); // longer than a number
  EXPECT_EQ(plain_var, 0x2au);
  EXPECT_EQ(dec_var, 7u);
  EXPECT_TRUE(notes.empty());
}

TEST_F(Basemod, NotificationSeesTheNewValueInBothPlaces) {
  proc_dir_entry *root = stb_proc_create_root("t");
  stb_proc_entry *p = stb_proc_simple_add(root, "plain", &plain_var);
  p->notify = note;
  // The write stores into both the variable and value before calling notify, so both recorded
  // fields read 0x99.
  ASSERT_GT(write("t/plain", "0x99"), 0);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].var, 0x99u);
  EXPECT_EQ(notes[0].value, 0x99u);
  // creating an entry does not notify
  stb_proc_entry *q = stb_proc_simple_add(root, "other", &dec_var);
  q->notify = note;
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(Basemod, EncodeReplacesTheValueOnRead) {
  proc_dir_entry *root = stb_proc_create_root("t");
  stb_proc_entry *e = stb_proc_simple_add_dec(root, "clock", nullptr);
  e->encode = show_selector;
  e->selector = 1;
  EXPECT_GT(write("t/clock", "5"), 0);
  EXPECT_EQ(read("t/clock"), "sel 1 value 5\n");
}

TEST_F(Basemod, RemovingEntriesAndRoots) {
  proc_dir_entry *root = stb_proc_create_root("t");
  stb_proc_simple_add(root, "a", &plain_var);
  stb_proc_simple_add(root, "b", &plain_var);
  // Names are unique per root; a duplicate returns NULL and leaves the first entry in place.
  EXPECT_EQ(stb_proc_simple_add(root, "a", &plain_var), nullptr); // taken
  stb_proc_simple_remove(root, "a");
  stb_proc_simple_remove(root, "never-added"); // ignored
  EXPECT_FALSE(ksim_proc_exists("t/a"));
  EXPECT_TRUE(ksim_proc_exists("t/b"));
  stb_proc_remove_root("t"); // takes "b" with it
  EXPECT_FALSE(ksim_proc_exists("t"));
  // After stb_proc_remove_root the old handle matches no root, so adding to it fails.
  EXPECT_EQ(stb_proc_simple_add(root, "c", &plain_var), nullptr);
  // a root left at unload is removed by the module's exit
  stb_proc_simple_add(stb_proc_create_root("t"), "left", &plain_var);
}

TEST_F(Basemod, IdentityStoreGivesTheModelNumber) {
  basemod_sim_set_model_id(25);
  void *store = tpm_get(0);
  ASSERT_NE(store, nullptr);
  // With model 25 the record is tag 1, length 1, then 25.
  u8 *rec = tpm_ca_find_tag(store, 1);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[2], 25);
  EXPECT_EQ(tpm_ca_find_tag(store, 2), nullptr);
  EXPECT_EQ(tpm_get(1), nullptr);
  // Model 0 keeps the store but hides tag 1; a negative model removes the store.
  basemod_sim_set_model_id(0); // a store without the model tag
  EXPECT_EQ(tpm_ca_find_tag(tpm_get(0), 1), nullptr);
  basemod_sim_set_model_id(-1); // no store at all
  EXPECT_EQ(tpm_get(0), nullptr);
}

TEST_F(Basemod, InfraredSinkKeepsTheLastCodes) {
  u32 codes[80];
  EXPECT_EQ(basemod_ir_history(codes, 80), 0);
  for (u32 i = 0; i < 70; i++)
    EXPECT_EQ(ir_decoder_code(i, 3), 0);
  // 70 codes overflow the 64-slot ring, so the oldest kept is 70 - 64 = 6 and the newest 69;
  // asking for 2 returns 68 and 69.
  int n = basemod_ir_history(codes, 80);
  ASSERT_EQ(n, 64);
  EXPECT_EQ(codes[0], 6u);
  EXPECT_EQ(codes[63], 69u);
  EXPECT_EQ(basemod_ir_history(codes, 2), 2);
  EXPECT_EQ(codes[1], 69u);
  EXPECT_EQ(basemod_ir_history(codes, 0), 0);
}

} // namespace
