#pragma once

#include <QByteArray>
#include <QJsonObject>

// The channel between the program and the script worker: one compact JSON object per
// line on the worker's stdin and stdout (see scripting/worker/main.cpp for the messages).
// Shared by both sides; Qt Core only.
namespace script_protocol {

inline constexpr int kDefaultMemoryLimitMb = 512;
inline constexpr int kDefaultTimeLimitMs = 5000;
// The worker's exit codes that say why it left.
inline constexpr int kExitTimeLimit = 124;
inline constexpr int kExitOutOfMemory = 125;
inline constexpr int kExitBroken = 126;
inline constexpr int kExitChannelLost = 127;

// The object on one line; empty when the line is not a JSON object.
[[nodiscard]] QJsonObject parse(const QByteArray& line);
// `object` as one line, newline included.
[[nodiscard]] QByteArray frame(const QJsonObject& object);

}  // namespace script_protocol
