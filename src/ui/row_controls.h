// The texture dialog's controls of each slider row of kParams: the slider,
// the number field and the spin button of template 200.
#ifndef Q32_UI_ROW_CONTROLS_H
#define Q32_UI_ROW_CONTROLS_H

#include "q32params.h"
#include "resource.h"

#include <cstddef>

namespace q32 {

// Ties one TextureData member to the dialog ids of the three controls that show it. The member
// pointer is what lets the table be checked against kParams.
struct RowControls {
    int32_t TextureData::*field;
    int slider, edit, spin;
};

// Row r of kParams at index r.
inline constexpr RowControls kRowControls[kSliderRows] = {
    {&TextureData::xSize, IDC_TX_XSIZE_SLIDER, IDC_TX_XSIZE_EDIT, IDC_TX_XSIZE_SPIN},
    {&TextureData::coorType, IDC_TX_COORTYPE_SLIDER, IDC_TX_COORTYPE_EDIT, IDC_TX_COORTYPE_SPIN},
    {&TextureData::dnoiseBias, IDC_TX_DNOISEBIAS_SLIDER, IDC_TX_DNOISEBIAS_EDIT,
     IDC_TX_DNOISEBIAS_SPIN},
    {&TextureData::dnoiseFact, IDC_TX_DNOISEFACT_SLIDER, IDC_TX_DNOISEFACT_EDIT,
     IDC_TX_DNOISEFACT_SPIN},
    {&TextureData::hiFreq, IDC_TX_HIFREQ_SLIDER, IDC_TX_HIFREQ_EDIT, IDC_TX_HIFREQ_SPIN},
    {&TextureData::amplitude, IDC_TX_AMPLITUDE_SLIDER, IDC_TX_AMPLITUDE_EDIT,
     IDC_TX_AMPLITUDE_SPIN},
    {&TextureData::shift, IDC_TX_SHIFT_SLIDER, IDC_TX_SHIFT_EDIT, IDC_TX_SHIFT_SPIN},
    {&TextureData::xyzCoor, IDC_TX_XYZCOOR_SLIDER, IDC_TX_XYZCOOR_EDIT, IDC_TX_XYZCOOR_SPIN},
    {&TextureData::maxRandom, IDC_TX_MAXRANDOM_SLIDER, IDC_TX_MAXRANDOM_EDIT,
     IDC_TX_MAXRANDOM_SPIN},
    {&TextureData::hue, IDC_TX_HUE_SLIDER, IDC_TX_HUE_EDIT, IDC_TX_HUE_SPIN},
    {&TextureData::ySize, IDC_TX_YSIZE_SLIDER, IDC_TX_YSIZE_EDIT, IDC_TX_YSIZE_SPIN},
    {&TextureData::backImage, IDC_TX_BACKIMAGE_SLIDER, IDC_TX_BACKIMAGE_EDIT,
     IDC_TX_BACKIMAGE_SPIN},
};

// Compares the member pointers index by index at compile time, so swapping two rows here, or
// reordering kParams alone, stops the build. A row left out at the end has a null field, which
// equals no real member's pointer. The control ids take no part in the comparison, so a new row's
// ids need checking by hand.
constexpr bool RowControlsFollowTheTable() {
    for (size_t row = 0; row < kSliderRows; ++row)
        if (kRowControls[row].field != kParams[row].field)
            return false;
    return true;
}
// Code may therefore use one row index for both tables.
static_assert(RowControlsFollowTheTable(), "one row of controls for each slider row, in order");

} // namespace q32

#endif
