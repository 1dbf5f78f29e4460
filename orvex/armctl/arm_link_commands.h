// The commands of the ARM link that the machine panel and the controller
// pages send: each is named with its command group and sub-command, the
// length of its request and the length of the reply the controller answers
// with (same group; same sub-command unless the command names the reply's).
// The packets are those of arm_packet.h: the head, the payload below, and
// the 8-bit sum as the last byte, which the sender writes.
//
// Payloads (little-endian, at offset 8):
// - run file, frame file: the stored file's index, unsigned 32-bit;
// - continue: ARM_CONTINUE_RUN or ARM_CONTINUE_ABORT, unsigned 32-bit;
// - door alarm: ARM_DOOR_ALARM_ON or ARM_DOOR_ALARM_OFF, unsigned 32-bit;
// - back to origin, set origin: 1, unsigned 16-bit, then 0 at offset 10;
// - fan: ARM_FAN_ON or ARM_FAN_OFF, unsigned 16-bit, then 0 at offset 10;
// - delete files: one flag byte per file index 0 to ARM_MAX_FILES - 1 at
//   offsets 8 to 106, 1 = delete;
// - right head position: see buildArmRightHeadRequest;
// - firmware information: 0, unsigned 16-bit;
// - mode settings: see ARM_MODE_GROUP.
// Every other command has no payload.
#pragma once

#include "orvex/armctl/arm_file_list.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct CKArmLinkCommand {
    uint16_t group;
    uint16_t sub;
    uint16_t length;      // the request, sum byte included
    uint16_t replyLength; // the reply
    // The reply's sub-command where it is not the request's (0: the same).
    uint16_t replySub = 0;

    constexpr uint16_t replySubCommand() const { return replySub != 0 ? replySub : sub; }
};

// Stored files (group 11).
inline constexpr CKArmLinkCommand ARM_LINK_LIST_FILES{11, 1, 9, 25};
inline constexpr CKArmLinkCommand ARM_LINK_RUN_FILE{11, 2, 13, 13};
inline constexpr CKArmLinkCommand ARM_LINK_DELETE_FILES{11, 3, 108, 211};
inline constexpr CKArmLinkCommand ARM_LINK_FORMAT_FILES{11, 4, 9, 25};
// The controller's error file: its length at 32 of the reply, the bytes
// after the reply.
inline constexpr CKArmLinkCommand ARM_LINK_ERROR_FILE{11, 5, 9, 37};
inline constexpr CKArmLinkCommand ARM_LINK_FRAME_FILE{11, 6, 13, 13};
// The answer to the controller's question whether a job goes on.
inline constexpr CKArmLinkCommand ARM_LINK_CONTINUE{11, 7, 13, 13};
// The controller's parameter blocks (group 12), one pair a block: the
// write carries the block from 8 (the request's length less the head and
// the sum), answered with ARM_PARAMETER_WRITE_REPLY_LENGTH bytes; the read
// (the next sub-command) is a bare ARM_PARAMETER_READ_LENGTH-byte request,
// and its reply carries the block from ARM_PARAMETER_BLOCK_OFFSET
// (armParameterBlockSize bytes). A parameter file holds the write requests.
inline constexpr uint16_t ARM_PARAMETER_GROUP = 12;
inline constexpr uint16_t ARM_PARAMETER_READ_LENGTH = 9;
inline constexpr uint16_t ARM_PARAMETER_WRITE_REPLY_LENGTH = 13;
inline constexpr uint16_t ARM_PARAMETER_BLOCK_OFFSET = 12;
// The motor block of each axis, X, Y, Z and U.
inline constexpr CKArmLinkCommand ARM_LINK_WRITE_MOTOR[4] = {
    {12, 1, 85, 13}, {12, 3, 85, 13}, {12, 5, 85, 13}, {12, 7, 85, 13}};
inline constexpr CKArmLinkCommand ARM_LINK_READ_MOTOR[4] = {
    {12, 2, 9, 49}, {12, 4, 9, 49}, {12, 6, 9, 49}, {12, 8, 9, 49}};
// The network block: address, mask, gateway, MAC and port.
inline constexpr CKArmLinkCommand ARM_LINK_WRITE_NETWORK{12, 9, 29, 13};
inline constexpr CKArmLinkCommand ARM_LINK_READ_NETWORK{12, 10, 9, 33};
// The laser block.
inline constexpr CKArmLinkCommand ARM_LINK_WRITE_LASER{12, 11, 29, 13};
inline constexpr CKArmLinkCommand ARM_LINK_READ_LASER{12, 12, 9, 33};
// The right head (the two-head models' head block): the machine panel's
// position request (buildArmRightHeadRequest) and the model pages' block.
inline constexpr CKArmLinkCommand ARM_LINK_RIGHT_HEAD{12, 13, 29, 13};
inline constexpr CKArmLinkCommand ARM_LINK_READ_RIGHT_HEAD{12, 14, 9, 25};
// The Z origin block of the Z-origin models.
inline constexpr CKArmLinkCommand ARM_LINK_WRITE_Z_ORIGIN{12, 19, 17, 13};
inline constexpr CKArmLinkCommand ARM_LINK_READ_Z_ORIGIN{12, 20, 9, 21};
// The motion block.
inline constexpr CKArmLinkCommand ARM_LINK_WRITE_MOTION{12, 21, 73, 13};
inline constexpr CKArmLinkCommand ARM_LINK_READ_MOTION{12, 22, 9, 77};

// The block a parameter read's reply carries (the reply less its head and
// its sum).
constexpr size_t armParameterBlockSize(const CKArmLinkCommand& read)
{
    return static_cast<size_t>(read.replyLength - ARM_PARAMETER_BLOCK_OFFSET - 1);
}
// Controller options and maintenance (group 13).
inline constexpr CKArmLinkCommand ARM_LINK_DOOR_ALARM{13, 3, 13, 17};
inline constexpr CKArmLinkCommand ARM_LINK_READ_OPTIONS{13, 4, 9, 17};
inline constexpr CKArmLinkCommand ARM_LINK_STATE_TEXT{13, 5, 9, 17};
inline constexpr CKArmLinkCommand ARM_LINK_REBOOT{13, 6, 9, 13};
inline constexpr CKArmLinkCommand ARM_LINK_RECOVER_DEFAULTS{13, 8, 9, 21};
inline constexpr CKArmLinkCommand ARM_LINK_FAN{13, 13, 13, 13};
// The controller's self-check; its verdict comes later as a second reply
// of the same head.
inline constexpr CKArmLinkCommand ARM_LINK_SELF_CHECK{13, 7, 9, 13};
// Run control (group 14).
inline constexpr CKArmLinkCommand ARM_LINK_LASER_ENABLE{14, 1, 9, 13};
inline constexpr CKArmLinkCommand ARM_LINK_PAUSE_JOB{14, 2, 9, 13};
inline constexpr CKArmLinkCommand ARM_LINK_RESUME_JOB{14, 3, 9, 13};
inline constexpr CKArmLinkCommand ARM_LINK_STOP_JOB{14, 4, 9, 13};
inline constexpr CKArmLinkCommand ARM_LINK_BACK_TO_ORIGIN{14, 5, 13, 13};
inline constexpr CKArmLinkCommand ARM_LINK_SET_ORIGIN{14, 7, 13, 13};
// The firmware's words (20 of them, unsigned 32-bit from 12 of the reply).
inline constexpr CKArmLinkCommand ARM_LINK_FIRMWARE_INFO{14, 9, 11, 93};
// The controller's state (group 15): run state and protection sub-code.
inline constexpr CKArmLinkCommand ARM_LINK_READ_STATE{15, 1, 9, 17};
// The system log: the reply starts it, then a head of
// ARM_SYSTEM_LOG_HEAD_LENGTH bytes (same group and sub-command) carries the
// log's length at 12 and the log's bytes follow.
inline constexpr CKArmLinkCommand ARM_LINK_SYSTEM_LOG{15, 2, 9, 13};
inline constexpr uint16_t ARM_SYSTEM_LOG_HEAD_LENGTH = 17;
// The speed curve: its length at 12 of the reply (sub-command 4), then
// chunks, each asked for and answered (sub-command 6) with its count at 8
// and at most 512 bytes from 12.
inline constexpr CKArmLinkCommand ARM_LINK_SPEED_CURVE{15, 3, 9, 17, 4};
inline constexpr CKArmLinkCommand ARM_LINK_SPEED_CURVE_CHUNK{15, 5, 9, 525, 6};

// The controller's mode settings (group 13): a setting is written with its
// sub-command below in a request of ARM_MODE_WRITE_LENGTH bytes (its value
// at 8: unsigned 32-bit for the origin mode, else 16-bit) and read back
// with the next sub-command in a request of ARM_MODE_READ_LENGTH bytes.
// The replies carry the value at 12 (the origin mode,
// ARM_MODE_ORIGIN_REPLY_LENGTH bytes) or at 10 (ARM_MODE_REPLY_LENGTH).
inline constexpr uint16_t ARM_MODE_GROUP = 13;
inline constexpr uint16_t ARM_MODE_WRITE_LENGTH = 13;
inline constexpr uint16_t ARM_MODE_READ_LENGTH = 9;
inline constexpr uint16_t ARM_MODE_REPLY_LENGTH = 13;
inline constexpr uint16_t ARM_MODE_ORIGIN_REPLY_LENGTH = 17;
enum : uint16_t {
    ARM_MODE_ORIGIN = 1,
    ARM_MODE_SELF_CHECK_AT_BOOT = 9,
    ARM_MODE_DIRECTION = 11,
    ARM_MODE_ALARM = 15,
    ARM_MODE_SOFT_LIMIT = 17,
    ARM_MODE_BUZZER = 19,
    ARM_MODE_COOLING = 21,
    ARM_MODE_CURRENT_SHOW = 23,
};

// The file transfer and the versions speak in short packets: no
// sub-command, and each reply has a group of its own.
struct CKArmShortCommand {
    uint16_t group;
    uint16_t length; // the request, sum byte included
    uint16_t replyGroup;
    uint16_t replyLength;
};
// Creates a file (a job, or firmware of a kind) ahead of its stream: the kind
// at 6 (0 for a job), unsigned 16-bit, the name from 8 (at most 19 bytes, the
// field's last byte 0), the length at 28, unsigned 32-bit.
inline constexpr CKArmShortCommand ARM_LINK_CREATE_FILE{1, 33, 2, 9};
// After a stream's last byte the controller sends its verdict unasked
// (ARM_LINK_VERDICT_GROUP, ARM_LINK_VERDICT_LENGTH bytes, the code at 6);
// a verdict that came damaged is asked for again with the code field as it
// arrived.
inline constexpr CKArmShortCommand ARM_LINK_RESEND_VERDICT{3, 9, 4, 9};
inline constexpr uint16_t ARM_LINK_VERDICT_GROUP = ARM_LINK_RESEND_VERDICT.replyGroup;
inline constexpr uint16_t ARM_LINK_VERDICT_LENGTH = ARM_LINK_RESEND_VERDICT.replyLength;
// The X and Y axis records ahead of a job (two 36-byte records from 8).
inline constexpr CKArmShortCommand ARM_LINK_AXIS_RECORDS{7, 81, 8, 9};
// The controller's versions: device number, firmware, FPGA, third and
// programme time texts and the panel's version (see parseArmVersions).
inline constexpr CKArmShortCommand ARM_LINK_VERSIONS{19, 9, 20, 73};

// The longest request and reply above.
inline constexpr int ARM_LINK_MAX_REQUEST = 108;
inline constexpr int ARM_LINK_MAX_REPLY = 525;

// The payload values of ARM_LINK_CONTINUE, of ARM_LINK_DOOR_ALARM (and
// of its reply's state at offset 12) and of ARM_LINK_FAN.
enum : uint32_t { ARM_CONTINUE_RUN = 0, ARM_CONTINUE_ABORT = 170 };
enum : uint32_t { ARM_DOOR_ALARM_OFF = 0, ARM_DOOR_ALARM_ON = 17 };
enum : uint16_t { ARM_FAN_OFF = 0, ARM_FAN_ON = 255 };

// The packets of one exchange: the request and the reply template, each
// zeroed with its head written (see CKArmCmdIO for the template's use).
class CKArmLinkPackets {
public:
    explicit CKArmLinkPackets(const CKArmLinkCommand& command);

    const CKArmLinkCommand& command() const { return m_command; }
    std::span<BYTE> request() { return {m_request.data(), m_command.length}; }
    std::span<BYTE> reply() { return {m_reply.data(), m_command.replyLength}; }

private:
    CKArmLinkCommand m_command;
    std::array<BYTE, ARM_LINK_MAX_REQUEST> m_request{};
    std::array<BYTE, ARM_LINK_MAX_REPLY> m_reply{};
};

// Zeroes the packet and writes the head of the command's request.
void initArmLinkRequest(std::span<BYTE> packet, const CKArmLinkCommand& command);

// A request whose payload is one unsigned 32-bit value at offset 8.
CKArmLinkPackets armLinkRequest(const CKArmLinkCommand& command, uint32_t value);
// A request whose payload is one unsigned 16-bit value at offset 8 and 0 at
// offset 10 (back to origin and set origin with 1, the fan).
CKArmLinkPackets armLinkSwitchRequest(const CKArmLinkCommand& command, uint16_t value);

// The delete request (ARM_LINK_DELETE_FILES.length bytes, sum included)
// with the flag of every record's file index. False, the request all
// zeros, when an index has no flag (ARM_MAX_FILES or more).
bool buildArmDeleteFilesRequest(const std::vector<const CKArmFileRecord*>& records, BYTE* request);

// The right head block (ARM_LINK_RIGHT_HEAD), its sum not yet written: the
// head code at 8 and again at 16, unsigned 16-bit, and three unsigned 32-bit
// values at 12, 20 and 24.
std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> armRightHeadPacket(uint16_t code, uint32_t at12, uint32_t at20,
                                                                uint32_t at24);

// The right head position request (ARM_LINK_RIGHT_HEAD.length bytes, sum
// included), the block above with: the head code 1 for head type 2, 17 for
// head type 4, else 0; at 12 the pulses rp / rl x (position - minDistance) +
// 0.5, truncated (0 when rl is 0); at 20 minDistance x 1000 and at 24
// position x 1000, truncated.
void buildArmRightHeadRequest(BYTE* request, int headType, double minDistance, double rp, double rl,
                              double position);
