// Reading an image that a service is asked to copy, and checking it: the
// file is opened once, without following a link at its end, read whole into
// memory, and the signature and publisher are checked on exactly the bytes
// read. Those bytes, never the file again, are what the service copies, so
// the file cannot be swapped between the check and the copy. Only a plain
// file on a disk is read (not a device, a pipe, or what procfs, sysfs and
// their kin make up as they are read), and never more than the size that it
// had when it was opened: a read has a bound and an end.
#pragma once

#include <string>
#include <vector>

#include "platform/authenticity.h"
#include "platform/win32.h"

namespace services {

// Far more than a service program or driver needs; a larger file is refused
// without being read.
inline constexpr size_t kMaxImageSize = size_t{32} << 20;

// What a service says of every file that it refuses to take, whatever the
// reason: a user who names a path learns nothing of what lies there (the
// service can look where the user cannot). The reason follows it only in
// the log, which is the administrator's alone.
inline constexpr char kRefusedFile[] = "not a file signed by the publisher";

// True when `bytes` holds the file's verified contents, signed by `signer`;
// otherwise `bytes` is empty and `reason` says why not.
bool ReadVerifiedImage(const std::string& path, std::vector<BYTE>* bytes, std::string* reason,
                       ExpectedSigner signer = ExpectedSigner::kPublisher);

}  // namespace services
