// q32txtur-gimp: the procedural textures as a GIMP 2.10 render filter,
// plug-in-q32-texture.
#include "drawable.h"
#include "labels.h"
#include "library.h"
#include "texture_dialog.h"

#include "q32names.h"
#include "q32params.h"

#include <libgimp/gimp.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace q32gimp;

// Arguments 0 to 2 come first, the fields follow from 3 in record order, then palette and seed.
// Query declares them in this order and Run reads them by these indexes, so both must change
// together.
constexpr int kLeadParams = 3; // run-mode, image, drawable
constexpr int kPaletteParam = kLeadParams + kFieldCount, kSeedParam = kPaletteParam + 1;
constexpr int kParamCount = kSeedParam + 1;

// "betterQuality" -> "better-quality", as PDB names are spelled.
std::string PdbName(const char *field) {
    std::string out;
    // Each ASCII capital gets its own hyphen, so "aBC" would become "a-b-c".
    for (const char *c = field; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') {
            out += '-';
            out += char(*c - 'A' + 'a');
        } else {
            out += *c;
        }
    }
    return out;
}

std::string Describe(int i) {
    const q32::ParamInfo &p = Param(i);
    std::string text = FieldTitle(p) + ": " + p.meaning;
    // Only the noise type lists its values: the first opens the bracket and the last closes it, as
    // in "(0 name, 1 name)".
    if (p.field == &TextureData::noiseType)
        for (int n = 0; n < q32::kNoiseCount; ++n)
            text += (n ? ", " : " (") + std::to_string(n) + " " + q32::NoiseName(n) +
                    (n + 1 < q32::kNoiseCount ? "" : ")");
    text += " (dialog range " + std::to_string(p.min) + " ... " + std::to_string(p.max) +
            ", default " + std::to_string(p.defaultValue) + ")";
    return text;
}

void Query() {
    // The descriptions live as long as the call.
    std::vector<std::string> names, texts;
    for (int i = 0; i < kFieldCount; ++i) {
        names.push_back(PdbName(Param(i).name));
        texts.push_back(Describe(i));
    }
    std::vector<GimpParamDef> args = {
        {GIMP_PDB_INT32, const_cast<gchar *>("run-mode"),
         const_cast<gchar *>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar *>("image"), const_cast<gchar *>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar *>("drawable"), const_cast<gchar *>("Input drawable")},
    };
    // Pointers into the strings are taken only now that both vectors are complete: growing them
    // could move the strings and leave earlier c_str() pointers dangling.
    for (int i = 0; i < kFieldCount; ++i)
        args.push_back({GIMP_PDB_INT32, const_cast<gchar *>(names[size_t(i)].c_str()),
                        const_cast<gchar *>(texts[size_t(i)].c_str())});
    // The choice of own keys, -1, is not offered, as no argument could carry the keys.
    const std::string palette = "Colours: 0 the keys of a new record, 1 ... " +
                                std::to_string(kPaletteCount) + " a predefined palette";
    args.push_back(
        {GIMP_PDB_INT32, const_cast<gchar *>("palette"), const_cast<gchar *>(palette.c_str())});
    const std::string seed = std::string("Random seed: ") + kSeedMeaning +
                             " (its 32 bits taken as unsigned: negative numbers for seeds above "
                             "2147483647)";
    args.push_back(
        {GIMP_PDB_INT32, const_cast<gchar *>("seed"), const_cast<gchar *>(seed.c_str())});

    gimp_install_procedure(
        kProcedure, "Render a procedural texture",
        "Fills the selection with a texture of gradient noise, difference noise, turbulence "
        "or an embossed grid, optionally over a background pattern, coloured through a "
        "palette, rendered on GIMP's number of threads. The texture starts at the top-left "
        "corner of the selection's bounding box; "
        "partly selected pixels are blended, alpha is kept and grey drawables receive the "
        "texture's luminance. Values outside the dialog ranges are passed on to the "
        "texture library as given.",
        "q32txtur", "q32txtur", "2024", "Procedural _Texture...", "RGB*, GRAY*", GIMP_PLUGIN,
        int(args.size()), 0, args.data(), nullptr);
    gimp_plugin_menu_register(kProcedure, "<Image>/Filters/Render/Pattern");
}

// Leaves s as it came in when GIMP holds no data or Decode refuses it, so a first run gets the
// defaults from Settings().
void LoadLastValues(Settings &s) {
    const gint size = gimp_get_data_size(kProcedure);
    if (size <= 0)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (gimp_get_data(kProcedure, bytes.data()))
        Decode(bytes.data(), bytes.size(), s);
}

void SaveLastValues(const Settings &s) {
    const std::vector<uint8_t> bytes = Encode(s);
    gimp_set_data(kProcedure, bytes.data(), guint32(bytes.size()));
}

// Answers with a status in values[0] and, on failure, a message in values[1]. The settings come
// from the dialog, the arguments or the last run; then one common path checks the drawable,
// renders and reports.
void Run(const gchar *, gint nparams, const GimpParam *param, gint *nreturn_vals,
         GimpParam **return_vals) {
    // libgimp reads the return values after Run has returned, so they and the message text must
    // outlive the call.
    static GimpParam values[2];
    static std::string message;
    *nreturn_vals = 1;
    *return_vals = values;
    values[0].type = GIMP_PDB_STATUS;
    values[0].data.d_status = GIMP_PDB_SUCCESS;
    auto fail = [&](GimpPDBStatusType status, const std::string &text) {
        message = text;
        values[0].data.d_status = status;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = const_cast<gchar *>(message.c_str());
        *nreturn_vals = 2;
    };

    // Checked before param[0] and param[2] are read.
    if (nparams < kLeadParams) {
        fail(GIMP_PDB_CALLING_ERROR, "plug-in-q32-texture needs run-mode, image and drawable");
        return;
    }
    const auto mode = GimpRunMode(param[0].data.d_int32);
    const gint32 drawable = param[2].data.d_drawable;
    // The dialog and the render work with GEGL buffers, so GEGL has to be up before either.
    gegl_init(nullptr, nullptr);

    Settings s;
    switch (mode) {
    case GIMP_RUN_INTERACTIVE:
        LoadLastValues(s);
        // A dialog closed without OK ends the run as a cancel; the last values stay as they were,
        // since they are saved only after a finished render.
        if (!RunDialog(drawable, s)) {
            values[0].data.d_status = GIMP_PDB_CANCEL;
            return;
        }
        break;
    case GIMP_RUN_NONINTERACTIVE:
        // The whole list is required, as the reads below go up to kSeedParam without a further
        // check.
        if (nparams != kParamCount) {
            fail(GIMP_PDB_CALLING_ERROR, "plug-in-q32-texture takes " +
                                             std::to_string(kParamCount) + " arguments, not " +
                                             std::to_string(nparams));
            return;
        }
        for (int i = 0; i < kFieldCount; ++i)
            s.fields[i] = param[kLeadParams + i].data.d_int32;
        s.palette = param[kPaletteParam].data.d_int32;
        // The argument is signed: -1 stands for seed 4294967295.
        s.seed = uint32_t(param[kSeedParam].data.d_int32);
        // Also turns away -1, which would mean own keys that were never given.
        if (s.palette < 0 || s.palette > kPaletteCount) {
            fail(GIMP_PDB_CALLING_ERROR, "palette " + std::to_string(s.palette) +
                                             " is none of 0 (keys of a new record) or 1 ... " +
                                             std::to_string(kPaletteCount));
            return;
        }
        break;
    case GIMP_RUN_WITH_LAST_VALS: LoadLastValues(s); break;
    }

    if (gimp_item_is_group(drawable)) {
        fail(GIMP_PDB_EXECUTION_ERROR, "a layer group has no pixels of its own to render into");
        return;
    }
    if (!gimp_drawable_is_rgb(drawable) && !gimp_drawable_is_gray(drawable)) {
        fail(GIMP_PDB_EXECUTION_ERROR, "the texture renders into RGB and grey drawables only");
        return;
    }
    const RenderStatus status = ApplyTexture(drawable, s);
    if (status == RenderStatus::Cancelled) {
        values[0].data.d_status = GIMP_PDB_CANCEL;
        return;
    }
    if (status != RenderStatus::Ok) {
        fail(GIMP_PDB_EXECUTION_ERROR, StatusText(status));
        return;
    }
    // A script that calls the procedure is left to flush the displays itself.
    if (mode != GIMP_RUN_NONINTERACTIVE)
        gimp_displays_flush();
    // Only values from the dialog are kept: script values leave the stored ones alone, and a
    // repeat run would store what it just loaded.
    if (mode == GIMP_RUN_INTERACTIVE)
        SaveLastValues(s);
}

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, OnGimpQuit, Query, Run};

} // namespace

int main(int argc, char *argv[]) {
    // GIMP 2.10 starts a plug-in as: name -gimp read-fd write-fd mode stack-trace-mode.
    if (argc > 2)
        SetWireFd(std::atoi(argv[2]));
    // gimp_main runs Query or Run inside it, so the pipe has to be known before.
    return gimp_main(&PLUG_IN_INFO, argc, argv);
}
