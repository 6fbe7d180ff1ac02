#pragma once
// The frames of a file transfer over the device protocol and the assembly of the received
// blocks, without link points: the P_FILE request, the reading of a reply, the progress value.
//
// A P_FILE frame's body: the parameter id (u16), value 0 (u32: the offset in the file), value 1
// (u32: the byte count), the file name and its NUL at body offset 10; a data reply carries the
// returned bytes directly after that NUL. Every reader here stays inside the frame's bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/PacketTypes.h"

namespace FileReader {

constexpr std::int32_t kBlockSize = 64000;
// The size query asks for nothing at an offset past any file; the corrected reply gives the
// file's size in value 0.
constexpr std::uint32_t kSizeQueryOffset = 1000000000;
// A block shorter than this, corrected by the device, is the file's last.
constexpr std::uint32_t kShortBlock = 900;
// Body offset of the file name.
constexpr std::uint32_t kNameOffset = 10;

// The OB_GET P_FILE request for `count` bytes at `offset` of `name`; null when the name does not
// fit into a frame.
std::unique_ptr<FlowCore::CDevCommand> MakeFileRequest(const std::string& name,
                                                       std::uint32_t offset, std::uint32_t count);

// The body bytes the frame really holds, up to its announced body length.
std::uint32_t BodyLength(const FlowCore::CDevCommand& frame);

// True when `frame` is a P_FILE frame with a body longer than 10 bytes whose name (up to its
// NUL, inside the body) is `name`.
bool IsFileReplyFor(const FlowCore::CDevCommand& frame, const std::string& name);

// Values 0 and 1 of a P_FILE frame (0 when the body does not hold them).
std::uint32_t FileValue(const FlowCore::CDevCommand& frame, unsigned index);

// True when the reply holds every byte its value 1 announces after the name `nameLength`.
bool HoldsAnnouncedBytes(const FlowCore::CDevCommand& reply, std::size_t nameLength);

// Progress after `position` bytes: the share of a known size, else the position's place in
// a cycle of 100000 bytes (0 .. 0.99999).
double ProgressValue(std::int64_t position, std::int64_t fileSize);

// The content of the received blocks: a text packet of the sum of their byte counts and a NUL,
// each block's bytes at the offset its reply reports. Null when the blocks do not cover that
// sum exactly once (a block reaching beyond it, blocks overlapping or leaving a gap), when a
// block does not hold its bytes, or when the sum does not fit a packet: the transfer failed.
std::unique_ptr<FlowCore::CStringPacket>
AssembleBlocks(const std::vector<std::unique_ptr<FlowCore::CDevCommand>>& blocks,
               std::size_t nameLength);

} // namespace FileReader
