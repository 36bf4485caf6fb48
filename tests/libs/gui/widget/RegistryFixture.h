#pragma once

#include "libs/gui/widget/ActrlSez.h"

#include <gtest/gtest.h>

namespace gui::widget::test
{

// An active control registry in which tests make widgets as run-time blocks.
class RegistryFixture : public testing::Test
{
protected:
    RegistryFixture() { ActrlSez::SetActive(&registry); }
    ~RegistryFixture() override { ActrlSez::SetActive(nullptr); }

    // A generated widget of the type, made a child of the parent when one is given.
    WidgetBase& Make(std::int32_t type, WidgetBase* parent = nullptr)
    {
        AcsBlok* block = registry.CreateBlok(type);
        EXPECT_NE(block, nullptr);
        WidgetBase& widget = *block->widget;
        widget.SetType(type);
        if (parent != nullptr)
        {
            parent->AddChild(widget.m_id);
            widget.m_parentId = parent->m_id;
        }
        return widget;
    }

    // A plain visible widget of a fixed design size.
    WidgetBase& Box(WidgetBase* parent, std::int16_t w, std::int16_t h)
    {
        WidgetBase& widget = Make(7, parent);
        widget.m_initial = widget.m_size = {w, h};
        return widget;
    }

    ActrlSez registry{nullptr};
};

} // namespace gui::widget::test
