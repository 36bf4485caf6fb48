#pragma once

#include <cstdint>
#include <string>

// Limits that end a transfer whose server stays silent, and the certificates that HTTPS peers are
// verified against. Tests change them.
struct HttpTransferLimits
{
    // Longest wait for the connection to the server.
    int32_t connectTimeoutMs = 30000;
    // A transfer slower than this many bytes per second ...
    int32_t lowSpeedBytesPerSecond = 1;
    // ... for this many seconds in a row (waiting for the response included) is ended.
    int32_t lowSpeedTimeSeconds = 60;
    // PEM file of trusted certificates; empty: the system's trust store.
    std::string trustStoreFile;
};
