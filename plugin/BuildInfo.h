#pragma once

// Build identifiers shown in the logs, the editor and the about terminal.
namespace hlr::build
{
inline constexpr const char* productName = "Hollowmere Loop Reviver";
inline constexpr const char* version = "2.7.9";
inline constexpr const char* stamp = "20261017235921";
inline constexpr const char* dspCode = "c8d7f97c";
} // namespace hlr::build
