/*
 * Checks that the global Mercator bounds already hold the clamped pole values, negated for the
 * south, when tests run.
 */
#include "libs/geomath/Mercator.h"
#include "libs/geomath/MercatorBounds.h"

#include <gtest/gtest.h>

using namespace velmarlib::geomath;

TEST(MercatorBounds, AreThePolesValuesSetBeforeMainRuns)
{
    EXPECT_EQ(g_mercatorSouthBound, MercatorFromLatitude(0));
    EXPECT_EQ(g_mercatorNorthBound, MercatorFromLatitude(81000000));
    EXPECT_EQ(g_mercatorNorthBound, kMercatorClampValue);
    EXPECT_EQ(g_mercatorSouthBound, -g_mercatorNorthBound);
}
