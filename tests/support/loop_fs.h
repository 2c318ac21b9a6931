// A small ext4 file system of its own for a test: an image file attached to a free loop
// device with direct I/O (so that the image holds only what reached the device) and
// mounted with a long journal commit interval on a fresh mount point. Needs root, a
// loop device and e2fsprogs; where any is missing the test skips, saying why.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace testing_support {

// Why a loop-mounted file system cannot be had here, or nothing when it can.
std::optional<std::string> LoopFsUnavailable();

// Writes an empty ext4 image of `megabytes` at `image`; false when mkfs fails.
bool MakeExt4Image(const std::filesystem::path& image, int megabytes);

// The image attached and mounted for the life of the object; unmounted and detached
// (always, also when a test fails) when it goes.
class LoopMount {
 public:
  // Attaches `image` and mounts it; nothing (with `why` set) when that fails.
  static std::unique_ptr<LoopMount> Mount(const std::filesystem::path& image, std::string& why);
  ~LoopMount();
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  const std::filesystem::path& path() const { return mountPoint_; }
  // Everything written so far on the device (syncfs); false when it fails.
  bool SyncAll() const;
  // Forces a journal commit, and nothing more: one byte written to a file of its
  // own at the root and that file synced (which commits the running transaction with it).
  bool CommitJournal() const;

 private:
  LoopMount() = default;
  std::string device_;
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
};

}  // namespace testing_support
