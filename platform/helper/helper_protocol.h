// What Kelvory and kelvory-helper say to each other over the socket pair that is
// the helper's standard input (pkexec closes every other descriptor): one
// request a packet, one answer a packet.
//
//   MAKE <mount point>    make a new test file 139XXXX.TMP in that mount's root,
//                         owned by the caller: "OK 139XXXX.TMP"
//   DELETE                delete that file, if it is still the one made: "OK"
//   DEVICE <mount point>  for a fuseblk mount, the block device the mount table
//                         names, read-only: "OK" with the descriptor attached
//
// Any refusal or failure answers "ERR XXXXXXXX", a Win32 error code in hex. The
// helper exits, deleting its file if it is still there, when the socket closes.
#pragma once

namespace kelvory::helper {

constexpr int kMaxPacket = 8192;
constexpr char kMake[] = "MAKE ";
constexpr char kDelete[] = "DELETE";
constexpr char kDevice[] = "DEVICE ";
constexpr char kOk[] = "OK";
constexpr char kError[] = "ERR ";

}  // namespace kelvory::helper
