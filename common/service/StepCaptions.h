// Step captions that the service operations share.
#pragma once

inline constexpr const char* kPreparing = "Preparing Data";
inline constexpr const char* kConnecting = "Connecting to quillbrook";
inline constexpr const char* kReceiving = "Receiving Response";
inline constexpr const char* kConfirming = "Confirming Result";
