#pragma once

// Counts what the global operator new hands out while a meter lives, for tests that hold code to
// allocating no more than its input can fill. Linking test_support_allocation replaces the program's
// global operator new and delete (the plain, array and nothrow forms) with malloc and free underneath
// a counter; one meter at a time.
#include <cstdint>

namespace tv::test
{

class AllocationMeter
{
public:
    // Starts counting from zero.
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    // Bytes requested since the meter started, freed or not.
    std::uint64_t Bytes() const;
    // The largest single request since the meter started.
    std::uint64_t Largest() const;
};

} // namespace tv::test
