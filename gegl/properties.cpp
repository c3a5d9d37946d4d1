// The operation's properties, made from the parameter table (names of
// q32tex's long options, meanings, ranges, defaults) and the table of names
// (the enums of the noise types, patterns and palettes).
#include "texture_op.h"

#include "labels.h"

#include "q32names.h"
#include "q32params.h"
#include "q32preset.h"

#include <deque>
#include <string>
#include <vector>

namespace q32gegl {

namespace {

// Builds everything on one ordered list: Props() gives each property its id, and installing,
// writing and reading all go through it. RegisterEnums has to run before InstallProperties,
// because the enum properties are built on the GTypes it stores. SetProperty and GetProperty look
// an id up with PropOf, let Slot find the matching int32_t in the instance, and choose the GValue
// accessor by the type the value holds.
constexpr int32_t kDefaultPalette = 12; // the keys of a new record
constexpr int32_t kDefaultWidth = 1024, kDefaultHeight = 768;

// What a property sets: a row of kParams, or one of the values beside them.
enum class Kind { Field, Palette, Seed, Width, Height };
struct Prop {
    Kind kind;
    size_t row; // of kParams, for Kind::Field
};

// The properties in the order of GIMP's dialog (property ids 1, 2, …): the
// choices, then the sliders in the table's order, the buttons, the seed and
// the size.
const std::vector<Prop> &Props() {
    // Built once, on the first call. PropOf hands out pointers into the list, so it must not
    // change afterwards.
    static const std::vector<Prop> props = [] {
        const size_t noise = q32::ParamRow(&TextureData::noiseType);
        const size_t pattern = q32::ParamRow(&TextureData::backImage);
        std::vector<Prop> out = {{Kind::Field, noise}, {Kind::Field, pattern}, {Kind::Palette, 0}};
        // The two rows already placed in front are skipped, so that no row gets two properties. A
        // table of 10 rows would give 3 + 8 + 3 = 14 entries, with the seed at id 12.
        for (size_t row = 0; row < q32::kParamCount; ++row)
            if (row != noise && row != pattern)
                out.push_back({Kind::Field, row});
        for (Kind k : {Kind::Seed, Kind::Width, Kind::Height})
            out.push_back({k, 0});
        return out;
    }();
    return props;
}

const Prop *PropOf(guint id) {
    // GObject reserves id 0, which has to be rejected before id - 1 wraps around.
    return id >= 1 && id <= Props().size() ? &Props()[id - 1] : nullptr;
}

// An enum of values first … last with the names given; the value arrays
// live as long as the module's code.
GType RegisterEnum(GTypeModule *module, const char *type, int first, int last,
                   std::string (*label)(int), const char *(*name)(int)) {
    struct Table {
        std::vector<std::string> texts;
        std::vector<GEnumValue> values;
    };
    // GLib keeps the pointer to the values instead of copying them, so the tables have to outlive
    // this call.
    static std::deque<Table> tables; // one per enum, kept in place
    Table &t = tables.emplace_back();
    t.texts.reserve(size_t(2 * (last - first + 1)));
    for (int v = first; v <= last; ++v) {
        t.texts.push_back(label(v));
        t.texts.push_back(q32preset::SpelledName(name(v)));
    }
    // The c_str() pointers are taken only once texts is complete, since growing it could move
    // short strings and leave earlier pointers dangling. Texts come in pairs: with first = 1, i =
    // 4 gives the value 1 + 2 = 3, texts[4] as its name and texts[5] as its nick.
    for (size_t i = 0; i < t.texts.size(); i += 2)
        t.values.push_back({first + int(i / 2), t.texts[i].c_str(), t.texts[i + 1].c_str()});
    t.values.push_back({0, nullptr, nullptr});
    return g_type_module_register_enum(module, type, t.values.data());
}

GType g_noiseType = 0, g_patternType = 0, g_paletteType = 0;

} // namespace

void RegisterEnums(GTypeModule *module) {
    g_noiseType = RegisterEnum(module, "Q32TextureNoise", 0, q32::kNoiseCount - 1,
                               q32gimp::NoiseLabel, q32::NoiseName);
    // Patterns run to kPatternCount inclusive, one value more than the count, while noise types
    // stop at kNoiseCount - 1 and palettes start at 1.
    g_patternType = RegisterEnum(module, "Q32TexturePattern", 0, q32::kPatternCount,
                                 q32gimp::PatternLabel, q32::PatternName);
    g_paletteType = RegisterEnum(module, "Q32TexturePalette", 1, q32::kPaletteCount,
                                 q32gimp::PaletteLabel, q32::PaletteName);
}

namespace {

// G_PARAM_CONSTRUCT makes GObject set each property while an instance is built, so SetProperty
// runs after InitTexture and the specs' defaults replace the values written there.
constexpr auto kFlags = GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | GEGL_PARAM_PAD_INPUT);

GParamSpec *FieldProperty(const q32::ParamInfo &p) {
    const std::string name = q32gimp::DisplayTitle(p), blurb = q32gimp::Sentence(p);
    if (p.field == &TextureData::noiseType || p.field == &TextureData::backImage) {
        const bool noise = p.field == &TextureData::noiseType;
        return gegl_param_spec_enum(p.option, name.c_str(), blurb.c_str(),
                                    noise ? g_noiseType : g_patternType, p.defaultValue, kFlags);
    }
    if (p.field == &TextureData::betterQuality)
        return g_param_spec_boolean(p.option, name.c_str(), blurb.c_str(), p.defaultValue != 0,
                                    kFlags);
    GParamSpec *property = gegl_param_spec_int(p.option, name.c_str(), blurb.c_str(), p.min, p.max,
                                               p.defaultValue, p.min, p.max, 1.0, kFlags);
    GEGL_PARAM_SPEC_INT(property)->ui_step_small = 1;
    GEGL_PARAM_SPEC_INT(property)->ui_step_big = p.page;
    return property;
}

// The size of the whole texture, which GIMP sets to the size of the area
// it renders (the role "output-extent" hides it from the dialog).
GParamSpec *SizeProperty(bool x) {
    // 1 and 4096 only bound the slider; the value itself may be anything from 0 to G_MAXINT. A
    // size of 0 gives an empty bounding box, for which RenderArea renders nothing and succeeds.
    GParamSpec *property = gegl_param_spec_int(
        x ? "width" : "height", x ? "Width" : "Height",
        x ? "Width of the whole texture, its bounding box; the emboss path's grid is that of "
            "the whole texture"
          : "Height of the whole texture, its bounding box; the emboss path's grid is that of "
            "the whole texture",
        0, G_MAXINT, x ? kDefaultWidth : kDefaultHeight, 1, 4096, 1.0, kFlags);
    gegl_param_spec_set_property_key(property, "unit", "pixel-distance");
    gegl_param_spec_set_property_key(property, "axis", x ? "x" : "y");
    gegl_param_spec_set_property_key(property, "role", "output-extent");
    return property;
}

GParamSpec *PropertyOf(const Prop &prop) {
    switch (prop.kind) {
    case Kind::Field: return FieldProperty(q32::kParams[prop.row]);
    case Kind::Palette:
        return gegl_param_spec_enum("palette", "Palette",
                                    "Colour keys of the texture: one of the predefined palettes; "
                                    "the hue shifts them",
                                    g_paletteType, kDefaultPalette, kFlags);
    case Kind::Seed:
        return gegl_param_spec_seed("seed", "Random seed",
                                    (std::string(q32gimp::kSeedMeaning) + ".").c_str(), kFlags);
    case Kind::Width: return SizeProperty(true);
    // Height leaves the switch for the return below. A new Kind needs its own case here and in
    // Slot, or it is handled as the height.
    case Kind::Height: break;
    }
    return SizeProperty(false);
}

int32_t &Slot(Texture &t, const Prop &prop) {
    switch (prop.kind) {
    case Kind::Field: return t.fields[prop.row];
    case Kind::Palette: return t.palette;
    // The language lets an unsigned integer be accessed through its signed counterpart. A seed of
    // 4294967295 is held as -1 in the slot, and GetProperty's cast to uint32_t turns it back.
    case Kind::Seed: return reinterpret_cast<int32_t &>(t.seed);
    case Kind::Width: return t.width;
    case Kind::Height: break;
    }
    return t.height;
}

} // namespace

void InstallProperties(GObjectClass *klass) {
    const std::vector<Prop> &props = Props();
    for (size_t i = 0; i < props.size(); ++i)
        g_object_class_install_property(klass, guint(i + 1), PropertyOf(props[i]));
}

void InitTexture(Texture &t) {
    for (size_t row = 0; row < q32::kParamCount; ++row)
        t.fields[row] = q32::kParams[row].defaultValue;
    t.palette = kDefaultPalette;
    t.seed = 0;
    t.width = kDefaultWidth;
    t.height = kDefaultHeight;
}

void SetProperty(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    const Prop *prop = PropOf(id);
    if (!prop) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    int32_t &slot = Slot(*reinterpret_cast<Texture *>(object), *prop);
    // GObject has already converted the value to the type of the property's spec, so the type held
    // here tells which kind of spec PropertyOf made; the seed is the unsigned one.
    if (G_VALUE_HOLDS_ENUM(value))
        slot = g_value_get_enum(value);
    else if (G_VALUE_HOLDS_BOOLEAN(value))
        slot = g_value_get_boolean(value) ? 1 : 0;
    else if (G_VALUE_HOLDS_UINT(value))
        slot = int32_t(g_value_get_uint(value));
    else
        slot = g_value_get_int(value);
}

void GetProperty(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    const Prop *prop = PropOf(id);
    if (!prop) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    const int32_t slot = Slot(*reinterpret_cast<Texture *>(object), *prop);
    if (G_VALUE_HOLDS_ENUM(value))
        g_value_set_enum(value, slot);
    else if (G_VALUE_HOLDS_BOOLEAN(value))
        g_value_set_boolean(value, slot != 0);
    else if (G_VALUE_HOLDS_UINT(value))
        g_value_set_uint(value, uint32_t(slot));
    else
        g_value_set_int(value, slot);
}

} // namespace q32gegl
