// The program icon: our own 32 x 32 picture with a transparent background.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/icon.h"

TEST(ProgramIcon, IsA32By32PictureWithTransparency) {
    wxBitmap bitmap = ProgramBitmap();
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetSize(), wxSize(32, 32));
    wxImage image = bitmap.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(0, 31), 0) << "a corner is transparent";
    EXPECT_EQ(image.GetAlpha(16, 16), 255) << "the middle is opaque";
    EXPECT_TRUE(ProgramIcon().IsOk());
}
