/*
 * Shows the dialog in which the user picks the texture, with a live preview, and hands the
 * settings back on OK. RunDialog keeps a Dialog on its stack, and the callbacks get a pointer to
 * it. Changes in the widgets reach its settings and then Schedule, which queues one idle render or
 * tells the running one to stop and start again. In the other direction FillWidgets sets the
 * widgets from the settings, with filling raised so that the handlers stay quiet. During a render
 * PreviewObserver handles the waiting events, so the dialog still answers.
 */
#include "texture_dialog.h"

#include "drawable.h"
#include "labels.h"

#include "q32names.h"
#include "q32params.h"

#include <libgimp/gimpui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace q32gimp {

namespace {

constexpr int kResponseReset = 1;

// What the field does, as a tooltip.
std::string Tooltip(const q32::ParamInfo &p) {
    return Sentence(p);
}

std::string Tooltip(int32_t TextureData::*field) {
    return Sentence(q32::kParams[q32::ParamRow(field)]);
}
constexpr int kPreviewSide = 300;
constexpr int kStripWidth = 96, kStripHeight = 14;

// State shared by the callbacks of one dialog. It must stay at one address while the window lives,
// since signal handlers, the idle and the seed widget hold pointers into it.
struct Dialog {
    gint32 drawable = -1;
    Settings s;
    GtkWidget *window = nullptr;
    GtkWidget *preview = nullptr;
    GtkWidget *quality = nullptr;
    GtkWidget *noise = nullptr; // first button of the radio group
    GtkWidget *pattern = nullptr;
    GtkWidget *palette = nullptr;
    GtkListStore *palettes = nullptr;
    GtkAdjustment *seed = nullptr;
    gboolean randomize = FALSE; // GIMP's seed widget has the toggle; it stays hidden
    std::vector<std::pair<int32_t TextureData::*, GtkAdjustment *>> scales;
    GeglBuffer *buffer = nullptr;
    gint x1 = 0, y1 = 0, w = 0, h = 0; // the selection's bounding box in the drawable

    bool filling = false;   // widgets being set from the settings
    bool rendering = false; // a preview render is running
    bool dirty = false;     // the settings changed since that render began
    bool closing = false;   // the dialog has its answer
    // Id of the queued or running idle source, 0 when there is none; Schedule relies on it to keep
    // at most one.
    guint idle = 0;
    // Hue the palette strips were last drawn with; -1 forces a redraw.
    int stripHue = -1;
};

void Schedule(Dialog &d);

// ---- Preview -------------------------------------------------------------

// Keeps the dialog alive during a render and stops the render as soon as
// the settings change or the dialog closes.
class PreviewObserver : public RenderObserver {
  public:
    explicit PreviewObserver(Dialog &d) : d_(d) {}
    // Handles the events waiting now, then lets the render go on. The flags are tested before each
    // event, so the one that changes a setting or closes the dialog is the last one handled.
    bool KeepGoing() override {
        while (!d_.dirty && !d_.closing && gtk_events_pending())
            gtk_main_iteration();
        return !d_.dirty && !d_.closing;
    }

  private:
    Dialog &d_;
};

// The selection's Coverage of the preview's pixels, 255 everywhere without
// a selection.
std::vector<uint8_t> Coverage(const Dialog &d, const GeglRectangle &rect) {
    const size_t n = size_t(rect.width) * size_t(rect.height);
    const gint32 image = gimp_item_get_image(d.drawable);
    if (gimp_selection_is_empty(image))
        return std::vector<uint8_t>(n, 255);
    std::vector<uint8_t> mask(n, 0);
    gint ox = 0, oy = 0;
    // The selection lies in image coordinates and rect in the drawable's: with an offset of 20,
    // drawable column 5 is image column 25. Pixels outside the selection's buffer read as 0.
    gimp_drawable_offsets(d.drawable, &ox, &oy);
    GeglBuffer *selection = gimp_drawable_get_buffer(gimp_image_get_selection(image));
    const GeglRectangle at{rect.x + ox, rect.y + oy, rect.width, rect.height};
    gegl_buffer_get(selection, &at, 1.0, babl_format("Y u8"), mask.data(), rect.width,
                    GEGL_ABYSS_NONE);
    g_object_unref(selection);
    return mask;
}

// Draws one preview from the current settings: clips the view to the box, renders that part,
// blends it over the drawable's pixels and paints the result. Anything but Ok returns before the
// preview is touched.
RenderStatus RenderPreview(Dialog &d) {
    GimpPreview *preview = GIMP_PREVIEW(d.preview);
    gint px = 0, py = 0, pw = 0, ph = 0;
    gimp_preview_get_position(preview, &px, &py);
    gimp_preview_get_size(preview, &pw, &ph);
    // The preview shows a border around the selection's bounding box; the
    // texture covers the part of it inside the box.
    const int x0 = std::max(px, d.x1), y0 = std::max(py, d.y1);
    // With a box from 100, 400 wide, and a view from 90, 300 wide, the columns 100 to 389 remain,
    // and the area starts at texture column 0 with 290 columns.
    const int x1 = std::min(px + pw, d.x1 + d.w), y1 = std::min(py + ph, d.y1 + d.h);
    if (pw <= 0 || ph <= 0 || x0 >= x1 || y0 >= y1)
        return RenderStatus::Ok;

    // The part of the texture of the whole box that the preview shows.
    PreviewObserver observer(d);
    Texture texture;
    // The texture's size stays that of the whole box, whatever the view shows, so scrolling the
    // view moves over one and the same texture.
    const Area area{d.w, d.h, x0 - d.x1, y0 - d.y1, x1 - x0, y1 - y0};
    const RenderStatus status = Render(d.s, area, RenderThreads(), &observer, texture);
    if (status != RenderStatus::Ok)
        return status;

    // The drawable's pixels with the texture blended in by the selection's
    // Coverage, as the core merges the render.
    const Babl *own = gimp_drawable_get_format(d.drawable);
    // Blending is done on 8-bit values in the drawable's own colour space, with four bytes a
    // pixel; babl_process then converts to the format the preview area is given.
    const Babl *rgba = babl_format_with_space("R'G'B'A u8", own);
    const Babl *shown = PreviewFormat(d.drawable);
    const int bpp = babl_format_get_bytes_per_pixel(shown);
    std::vector<uint8_t> pixels(size_t(pw) * ph * 4), out(size_t(pw) * ph * size_t(bpp));
    const GeglRectangle rect{px, py, pw, ph};
    gegl_buffer_get(d.buffer, &rect, 1.0, rgba, pixels.data(), pw * 4, GEGL_ABYSS_NONE);
    const std::vector<uint8_t> mask = Coverage(d, rect);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t at = size_t(y - py) * pw + size_t(x - px);
            const int m = mask[at];
            uint8_t *p = pixels.data() + at * 4;
            const uint8_t *t = texture.Pixel(x - x0, y - y0);
            // The 127 with the sign of the difference rounds to nearest, as the division drops the
            // fraction towards zero. Coverage 0 keeps p and 255 gives exactly t; from 100 to 200
            // at coverage 128 the step is (12800 + 127) / 255 = 50, so 150. Alpha, the fourth
            // byte, stays.
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(p[c] + ((t[c] - p[c]) * m + (t[c] >= p[c] ? 127 : -127)) / 255);
        }
    babl_process(babl_fish(rgba, shown), pixels.data(), out.data(), long(pw) * ph);
    gimp_preview_area_draw(GIMP_PREVIEW_AREA(gimp_preview_get_area(preview)), 0, 0, pw, ph,
                           gimp_drawable_type(d.drawable), out.data(), pw * bpp);
    return RenderStatus::Ok;
}

// Runs one preview as an idle callback. GLib does not enter a source again while it is being
// dispatched, so events handled during the render cannot start a second one; they leave a mark in
// dirty or closing instead.
gboolean RenderOnIdle(gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    if (d.closing) {
        d.idle = 0;
        return G_SOURCE_REMOVE;
    }
    // Cleared before the render, so that a change made during it is not lost.
    d.dirty = false;
    d.rendering = true;
    const RenderStatus status = RenderPreview(d);
    d.rendering = false;
    // The answer came during the render. The id is cleared because returning G_SOURCE_REMOVE ends
    // the source, and RunDialog must not remove it a second time.
    if (d.closing) {
        d.idle = 0;
        return G_SOURCE_REMOVE;
    }
    if (status == RenderStatus::Cancelled || d.dirty)
        return G_SOURCE_CONTINUE; // the settings changed: start again
    if (status != RenderStatus::Ok)
        gimp_preview_draw(GIMP_PREVIEW(d.preview)); // nothing to show but the drawable
    d.idle = 0;
    return G_SOURCE_REMOVE;
}

// Asks for a new preview. With a render running it only marks the settings as changed; with an
// idle already queued nothing is needed, since that one reads the settings when it starts. A
// preview with updating switched off gets none.
void Schedule(Dialog &d) {
    if (d.closing || !gimp_preview_get_update(GIMP_PREVIEW(d.preview)))
        return;
    if (d.rendering)
        d.dirty = true; // the running render stops and the idle runs again
    else if (!d.idle)
        d.idle = g_idle_add(RenderOnIdle, &d);
}

// ---- Palette strips --------------------------------------------------------

GdkPixbuf *Strip(const Settings &base, int32_t palette, int32_t hue) {
    // A copy of the settings with another palette lets ColourTable find the keys, the own keys
    // included.
    Settings s = base;
    s.palette = palette;
    uint8_t table[768];
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kStripWidth, kStripHeight);
    if (!ColourTable(s, hue, table)) {
        gdk_pixbuf_fill(pixbuf, 0);
        return pixbuf;
    }
    guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Rows may be padded, so they are stepped by the stride, not by 3 * kStripWidth.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < kStripHeight; ++y)
        for (int x = 0; x < kStripWidth; ++x) {
            // Spreads the 256 table entries over 96 columns: x = 1 takes entry 2, x = 94 entry
            // 250.
            const uint8_t *c = table + 3 * (x * 256 / kStripWidth);
            guchar *p = pixels + y * stride + 3 * x;
            const bool edge = y == 0 || y == kStripHeight - 1 || x == 0 || x == kStripWidth - 1;
            p[0] = edge ? 0 : c[0];
            p[1] = edge ? 0 : c[1];
            p[2] = edge ? 0 : c[2];
        }
    return pixbuf;
}

// The palette rows show their colours with the current hue.
void RefreshStrips(Dialog &d) {
    const int32_t hue = d.s.Field(&TextureData::hue);
    // OnScale calls this for every slider, but only a new hue changes the colours.
    if (hue == d.stripHue)
        return;
    d.stripHue = hue;
    GtkTreeModel *model = GTK_TREE_MODEL(d.palettes);
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
        gint value = 0;
        gtk_tree_model_get(model, &iter, GIMP_INT_STORE_VALUE, &value, -1);
        GdkPixbuf *pixbuf = Strip(d.s, value, hue);
        gtk_list_store_set(d.palettes, &iter, GIMP_INT_STORE_PIXBUF, pixbuf, -1);
        g_object_unref(pixbuf);
    }
}

// The row of the preset's own keys is there only while they are chosen.
void SyncOwnKeysRow(Dialog &d) {
    GtkTreeModel *model = GTK_TREE_MODEL(d.palettes);
    GtkTreeIter iter;
    const bool present = gimp_int_store_lookup_by_value(model, kPaletteOwnKeys, &iter);
    // An old row is removed even when own keys stay chosen, since a newly loaded preset may bring
    // other keys and the strip must be drawn again.
    if (present)
        gtk_list_store_remove(d.palettes, &iter);
    if (d.s.palette == kPaletteOwnKeys) {
        GdkPixbuf *pixbuf = Strip(d.s, kPaletteOwnKeys, d.s.Field(&TextureData::hue));
        gtk_list_store_insert_with_values(d.palettes, &iter, 0, GIMP_INT_STORE_VALUE,
                                          kPaletteOwnKeys, GIMP_INT_STORE_LABEL,
                                          "Keys of the preset", GIMP_INT_STORE_PIXBUF, pixbuf, -1);
        g_object_unref(pixbuf);
    }
}

// ---- Widgets and settings ------------------------------------------------

void FillWidgets(Dialog &d) {
    // Setting a widget emits its signal; without this flag the handlers would write values clamped
    // to the widget's range back over the settings, and ask for a preview each time.
    d.filling = true;
    for (auto &[member, adj] : d.scales)
        gtk_adjustment_set_value(adj, d.s.Field(member));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(d.quality),
                                 d.s.Field(&TextureData::betterQuality) != 0);
    gimp_int_radio_group_set_active(GTK_RADIO_BUTTON(d.noise), d.s.Field(&TextureData::noiseType));
    // A value outside 1 … kPatternCount shows as "None" but stays in the settings as it is.
    const int32_t kind = d.s.Field(&TextureData::backImage);
    gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(d.pattern),
                                  kind >= 1 && kind <= q32::kPatternCount ? kind : 0);
    // The own-keys row has to be in the store before it can be made active below.
    SyncOwnKeysRow(d);
    d.stripHue = -1;
    RefreshStrips(d);
    gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(d.palette), d.s.palette);
    gtk_adjustment_set_value(d.seed, d.s.seed);
    d.filling = false;
    Schedule(d);
}

void OnScale(GtkAdjustment *adj, gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    if (d.filling)
        return;
    // All sliders share this handler; the adjustment tells which field moved. A value of 6.6 is
    // stored as 7.
    for (auto &[member, a] : d.scales)
        if (a == adj)
            d.s.Field(member) = int32_t(std::lround(gtk_adjustment_get_value(adj)));
    RefreshStrips(d);
    Schedule(d);
}

void OnQuality(GtkToggleButton *button, gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    if (d.filling)
        return;
    d.s.Field(&TextureData::betterQuality) = gtk_toggle_button_get_active(button) ? 1 : 0;
    Schedule(d);
}

void OnNoise(GtkWidget *button, gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    // A change of choice signals twice, from the button going off and from the one going on; only
    // the latter carries the new value.
    if (d.filling || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
        return;
    d.s.Field(&TextureData::noiseType) =
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "gimp-item-data"));
    Schedule(d);
}

void OnPattern(GtkWidget *combo, gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    gint value = 0;
    if (d.filling || !gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(combo), &value))
        return;
    d.s.Field(&TextureData::backImage) = value;
    Schedule(d);
}

// GIMP's seed widget writes the seed itself; the preview follows.
void OnSeed(GtkAdjustment *, gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    if (!d.filling)
        Schedule(d);
}

void OnPalette(GtkWidget *combo, gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    gint value = 0;
    if (d.filling || !gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(combo), &value))
        return;
    // The own keys and their row stay after another palette is picked, so the user can go back to
    // them until the widgets are filled anew.
    d.s.palette = value;
    Schedule(d);
}

// The presets shipped beside the plug-in (in the build tree a link to the
// sources'), or "" when there are none: no other folder is looked in.
std::string PresetFolder() {
    // On Linux /proc/self/exe gives the binary's real path, also when it was started through a
    // link.
    gchar *exe = g_file_read_link("/proc/self/exe", nullptr);
    std::string folder;
    if (exe) {
        gchar *dir = g_path_get_dirname(exe);
        folder = std::string(dir) + "/presets";
        g_free(dir);
        g_free(exe);
    }
    return !folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR) ? folder
                                                                              : std::string();
}

void OnLoadPreset(GtkButton *, gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    GtkWidget *chooser = gtk_file_chooser_dialog_new(
        "Load Texture Preset", GTK_WINDOW(d.window), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    GtkFileFilter *presets = gtk_file_filter_new();
    gtk_file_filter_set_name(presets, "Texture presets (*.preset)");
    gtk_file_filter_add_pattern(presets, "*.preset");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), presets);
    GtkFileFilter *all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    const std::string folder = PresetFolder();
    if (!folder.empty()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
        gtk_file_chooser_add_shortcut_folder(GTK_FILE_CHOOSER(chooser), folder.c_str(), nullptr);
    }
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar *path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        std::string message;
        // LoadPreset changes d.s only on success, so a failure needs no refill. The path is null
        // for a choice that is no local file; then nothing happens.
        if (path && LoadPreset(path, d.s, message))
            FillWidgets(d);
        else if (path)
            g_message("%s", message.c_str());
        g_free(path);
    }
    gtk_widget_destroy(chooser);
}

void OnResponse(GtkDialog *, gint response, gpointer data) {
    Dialog &d = *static_cast<Dialog *>(data);
    // A reset only stops the running render here; RunDialog puts in the defaults once
    // gimp_dialog_run returns, which cannot happen before the render has unwound from the stack.
    if (response == kResponseReset)
        d.dirty = d.rendering;
    else
        d.closing = true;
}

// ---- Layout ----------------------------------------------------------------

GtkWidget *Sliders(Dialog &d) {
    // One scale entry per slider field of the table, in record order; the
    // pattern has a combo of its own.
    std::vector<const q32::ParamInfo *> rows;
    for (int i = 0; i < kFieldCount; ++i) {
        const q32::ParamInfo &p = Param(i);
        if (p.label && p.field != &TextureData::backImage)
            rows.push_back(&p);
    }
    GtkWidget *table = gtk_table_new(guint(rows.size()), 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_table_set_row_spacings(GTK_TABLE(table), 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        const q32::ParamInfo &p = *rows[i];
        const std::string title = FieldTitle(p) + ":";
        GtkObject *adj = gimp_scale_entry_new(GTK_TABLE(table), 0, gint(i), title.c_str(), 160, 5,
                                              d.s.Field(p.field), p.min, p.max, 1, p.page, 0, TRUE,
                                              p.min, p.max, Tooltip(p).c_str(), nullptr);
        gtk_entry_set_activates_default(GTK_ENTRY(GIMP_SCALE_ENTRY_SPINBUTTON(adj)), TRUE);
        // Connected after the entry has its starting value, so building the table does not reach
        // OnScale.
        g_signal_connect(adj, "value-changed", G_CALLBACK(OnScale), &d);
        d.scales.emplace_back(p.field, GTK_ADJUSTMENT(adj));
    }
    return table;
}

// GIMP's combo shows the row's pixbuf in its menu only; the closed box shows
// the chosen palette's strip too.
void ShowStripWhenClosed(GtkWidget *combo) {
    // The combo's child is the cell view of the closed box; binding its pixbuf cell to the store
    // column makes it draw the strip. The list must be freed here, the renderers in it must not.
    GtkCellLayout *view = GTK_CELL_LAYOUT(gtk_bin_get_child(GTK_BIN(combo)));
    GList *cells = gtk_cell_layout_get_cells(view);
    for (GList *c = cells; c; c = c->next)
        if (GTK_IS_CELL_RENDERER_PIXBUF(c->data))
            gtk_cell_layout_add_attribute(view, GTK_CELL_RENDERER(c->data), "pixbuf",
                                          GIMP_INT_STORE_PIXBUF);
    g_list_free(cells);
}

GtkWidget *Choices(Dialog &d) {
    GtkWidget *box = gtk_vbox_new(FALSE, 6);

    GtkWidget *second = nullptr, *third = nullptr, *fourth = nullptr;
    GtkWidget *frame = gimp_int_radio_group_new(
        TRUE, "Noise", G_CALLBACK(OnNoise), &d, d.s.Field(&TextureData::noiseType),
        "_Gradient noise", Q32_NOISE_GRADIENT, &d.noise, "_Difference noise", Q32_NOISE_DIFFERENCE,
        &second, "_Turbulence", Q32_NOISE_TURBULENCE, &third, "_Emboss", Q32_NOISE_EMBOSS, &fourth,
        nullptr);
    for (GtkWidget *button : {d.noise, second, third, fourth})
        gimp_help_set_help_data(button, Tooltip(&TextureData::noiseType).c_str(), nullptr);
    gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);

    GtkWidget *table = gtk_table_new(3, 2, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);

    GtkListStore *patterns = gimp_int_store_new();
    for (int kind = 0; kind <= q32::kPatternCount; ++kind) {
        const std::string label = PatternLabel(kind);
        GtkTreeIter iter;
        gtk_list_store_insert_with_values(patterns, &iter, -1, GIMP_INT_STORE_VALUE, kind,
                                          GIMP_INT_STORE_LABEL, label.c_str(), -1);
    }
    d.pattern = GTK_WIDGET(g_object_new(GIMP_TYPE_INT_COMBO_BOX, "model", patterns, nullptr));
    // The combo holds the store from here; unlike d.palettes it is not needed again.
    g_object_unref(patterns);
    gimp_table_attach_aligned(GTK_TABLE(table), 0, 0, "_Pattern:", 0.0, 0.5, d.pattern, 1, FALSE);
    g_signal_connect(d.pattern, "changed", G_CALLBACK(OnPattern), &d);
    gimp_help_set_help_data(d.pattern, Tooltip(&TextureData::backImage).c_str(), nullptr);

    d.palettes = gimp_int_store_new();
    for (int32_t p = 0; p <= kPaletteCount; ++p) {
        GtkTreeIter iter;
        gtk_list_store_insert_with_values(d.palettes, &iter, -1, GIMP_INT_STORE_VALUE, p,
                                          GIMP_INT_STORE_LABEL, PaletteLabel(p).c_str(), -1);
    }
    d.palette = GTK_WIDGET(g_object_new(GIMP_TYPE_INT_COMBO_BOX, "model", d.palettes, "ellipsize",
                                        PANGO_ELLIPSIZE_END, nullptr));
    // Set before OnPalette is connected: afterwards this call would replace a remembered palette
    // in d.s by 0.
    gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(d.palette), kPaletteNewRecord);
    ShowStripWhenClosed(d.palette);
    gimp_table_attach_aligned(GTK_TABLE(table), 0, 1, "P_alette:", 0.0, 0.5, d.palette, 1, FALSE);
    g_signal_connect(d.palette, "changed", G_CALLBACK(OnPalette), &d);

    // The widget keeps these pointers and writes the seed through them, so d.s may be assigned to
    // but not moved.
    GtkWidget *seed = gimp_random_seed_new(&d.s.seed, &d.randomize);
    // gtk_widget_show_all in RunDialog would otherwise bring the hidden toggle back.
    gtk_widget_set_no_show_all(GTK_WIDGET(GIMP_RANDOM_SEED_TOGGLE(seed)), TRUE);
    gtk_widget_hide(GTK_WIDGET(GIMP_RANDOM_SEED_TOGGLE(seed)));
    d.seed = GIMP_RANDOM_SEED_SPINBUTTON_ADJ(seed);
    gimp_table_attach_aligned(GTK_TABLE(table), 0, 2, "Random _seed:", 0.0, 0.5, seed, 1, FALSE);
    g_signal_connect(d.seed, "value-changed", G_CALLBACK(OnSeed), &d);
    gimp_help_set_help_data(GTK_WIDGET(GIMP_RANDOM_SEED_SPINBUTTON(seed)),
                            (std::string(kSeedMeaning) + ".").c_str(), nullptr);

    d.quality = gtk_check_button_new_with_mnemonic("_Better quality");
    gtk_box_pack_start(GTK_BOX(box), d.quality, FALSE, FALSE, 0);
    g_signal_connect(d.quality, "toggled", G_CALLBACK(OnQuality), &d);
    gimp_help_set_help_data(d.quality, Tooltip(&TextureData::betterQuality).c_str(), nullptr);

    GtkWidget *row = gtk_hbox_new(FALSE, 0);
    GtkWidget *load = gtk_button_new_with_mnemonic("_Load preset...");
    gtk_box_pack_start(GTK_BOX(row), load, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    g_signal_connect(load, "clicked", G_CALLBACK(OnLoadPreset), &d);
    return box;
}

void OnInvalidated(GimpPreview *, gpointer data) {
    Schedule(*static_cast<Dialog *>(data));
}

} // namespace

// Works on a copy of s, so the caller's settings change only when the dialog ends with OK.
bool RunDialog(gint32 drawable, Settings &s) {
    gimp_ui_init(kBinary, TRUE);

    Dialog d;
    d.drawable = drawable;
    d.s = s;
    d.buffer = gimp_drawable_get_buffer(drawable);
    gimp_drawable_mask_intersect(drawable, &d.x1, &d.y1, &d.w, &d.h);

    d.window = gimp_dialog_new("Procedural Texture", kBinary, nullptr, GtkDialogFlags(0),
                               gimp_standard_help_func, kProcedure, "_Reset", kResponseReset,
                               "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
    gtk_dialog_set_alternative_button_order(GTK_DIALOG(d.window), kResponseReset, GTK_RESPONSE_OK,
                                            GTK_RESPONSE_CANCEL, -1);
    gtk_dialog_set_default_response(GTK_DIALOG(d.window), GTK_RESPONSE_OK);
    gimp_window_set_transient(GTK_WINDOW(d.window));
    g_signal_connect(d.window, "response", G_CALLBACK(OnResponse), &d);

    GtkWidget *main = gtk_hbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(main), 12);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(d.window))), main, TRUE, TRUE,
                       0);

    GtkWidget *left = gtk_vbox_new(FALSE, 12);
    gtk_box_pack_start(GTK_BOX(main), left, TRUE, TRUE, 0);
    // GIMP's previews take their size from the style; this one is larger.
    const std::string rc =
        "style \"q32txtur-preview\" { GimpPreview::size = " + std::to_string(kPreviewSide) +
        " }\nwidget \"*.q32txtur-preview\" style \"q32txtur-preview\"\n";
    gtk_rc_parse_string(rc.c_str());
    // Made before Choices and Sliders, because Schedule, reached from their handlers, needs
    // d.preview.
    d.preview = gimp_drawable_preview_new_from_drawable_id(drawable);
    gtk_widget_set_name(d.preview, "q32txtur-preview");
    gtk_box_pack_start(GTK_BOX(left), d.preview, TRUE, TRUE, 0);
    g_signal_connect(d.preview, "invalidated", G_CALLBACK(OnInvalidated), &d);
    gtk_box_pack_start(GTK_BOX(left), Choices(d), FALSE, FALSE, 0);

    gtk_box_pack_start(GTK_BOX(main), Sliders(d), FALSE, FALSE, 0);

    // Has to wait until all the widgets exist, as FillWidgets sets them; it also draws the palette
    // strips for the first time.
    FillWidgets(d);
    gtk_widget_show_all(d.window);
    gtk_widget_grab_focus(
        gtk_dialog_get_widget_for_response(GTK_DIALOG(d.window), GTK_RESPONSE_OK));
    Schedule(d);

    gint response;
    // A reset keeps the dialog open: the defaults go in, keys and seed included, and it runs on.
    while ((response = gimp_dialog_run(GIMP_DIALOG(d.window))) == kResponseReset) {
        d.s = Settings();
        FillWidgets(d);
    }
    // From here Schedule refuses, so signals sent while the widgets are destroyed queue no idle
    // that would outlive d.
    d.closing = true;
    // A source still queued holds a pointer to d, which goes away with this function.
    if (d.idle)
        g_source_remove(d.idle);
    gtk_widget_destroy(d.window);
    gdk_flush(); // the dialog leaves the screen before the render starts
    g_object_unref(d.palettes);
    g_object_unref(d.buffer);

    if (response != GTK_RESPONSE_OK)
        return false;
    s = d.s;
    return true;
}

} // namespace q32gimp
