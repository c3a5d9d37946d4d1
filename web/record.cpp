/*
 * Turns the name and value pairs of a fragment into a record that can be rendered, and back into
 * few pairs. ReadRecord applies the shipped preset first, then the options in a fixed order, and
 * last the checks that need the whole record. A value that is refused leaves a message under its
 * option's name, while an accepted one is also noted in the record's pairs in normalised form.
 * EssentialPairs shortens that list by reading it again without one pair at a time, so reading has
 * to give the same record for the same pairs.
 */
#include "record.h"

#include <algorithm>
#include <set>

namespace q32web {

namespace {

const char kForceNote[] = " (--force passes it on)";
// Names of unknown options a message lists.
constexpr size_t kListedUnknown = 5;

// q32preset's message without the note on q32tex's --force, then what the
// page takes instead.
void Refuse(Record &r, const std::string &option, std::string message, const std::string &instead) {
    const size_t note = message.find(kForceNote);
    // The array's size counts its terminating null, which is not part of the message, hence the
    // minus one.
    if (note != std::string::npos)
        message.erase(note, sizeof kForceNote - 1);
    r.messages[option] = message + "; " + instead;
}

// Gives a noise type or pattern by name where the value has one, and any other field, or a value
// without a name, as a number.
std::string FieldText(const q32::ParamInfo &p, int32_t v) {
    if (p.field == &TextureData::noiseType && q32::NoiseName(v))
        return q32::NoiseName(v);
    if (p.field == &TextureData::backImage && q32::PatternName(v))
        return q32::PatternName(v);
    return std::to_string(v);
}

std::string SizeText(int32_t w, int32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

bool TooLarge(int32_t w, int32_t h) {
    // The product is taken in 64 bits because two int32_t sides can overflow: 65536 x 65536 is
    // already 2^32.
    return w > kMaxSide || h > kMaxSide || int64_t(w) * h > kMaxPixels;
}

std::string TooLargeText(int32_t w, int32_t h) {
    return SizeText(w, h) + " is larger than this page renders (" + std::to_string(kMaxSide) +
           " a side, " + std::to_string(kMaxPixels) + " pixels in all; q32tex renders it)";
}

std::string KeysText(const std::vector<ColorEntry> &keys) {
    std::string out;
    for (const ColorEntry &k : keys)
        out += (out.empty() ? "" : "/") + q32preset::FormatKey(k);
    return out;
}

// Notes an accepted option; these pairs are what EssentialPairs starts from, so an option applied
// without this would be missing from the fragment.
void Take(Record &r, const std::string &option, const std::string &value) {
    r.pairs.push_back({option, value});
}

void Drop(Record &r, const std::string &option) {
    r.pairs.erase(std::remove_if(r.pairs.begin(), r.pairs.end(),
                                 [&](const Pair &x) { return x.name == option; }),
                  r.pairs.end());
}

// Accepts the name with or without its file ending, so "marble.preset" is looked up as "marble".
// The ending alone is not stripped, as that would leave an empty name. Returns null when no
// shipped preset matches.
const ShippedPreset *FindShipped(std::string name) {
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".preset") == 0)
        name.resize(name.size() - 7);
    for (int i = 0; i < kShippedPresetCount; ++i)
        if (name == kShippedPresets[i].name)
            return &kShippedPresets[i];
    return nullptr;
}

void ReadPreset(Record &r, const std::string &value) {
    const ShippedPreset *shipped = FindShipped(value);
    std::string names, message;
    for (int i = 0; i < kShippedPresetCount; ++i)
        names += std::string(i ? ", " : "") + kShippedPresets[i].name;
    if (!shipped) {
        r.messages["preset"] = "there is no shipped preset '" + q32preset::Echo(value) + "' (" +
                               names + "); none is read";
        return;
    }
    // Parsed into a copy, so a preset that fails to parse leaves the record's values as they were.
    q32preset::Preset p = r.preset;
    if (q32preset::ParsePreset(shipped->text, shipped->name, false, p, message) !=
        q32preset::Status::Ok) {
        r.messages["preset"] = message;
        return;
    }
    r.preset = p;
    // A size too large for the page costs only the size: the preset's other values stay in force
    // and its pair is still taken.
    if (p.width > 0 && TooLarge(p.width, p.height)) {
        r.messages["size"] =
            "the preset's size " + TooLargeText(p.width, p.height) + "; the size is left out";
    } else if (p.width > 0) {
        r.width = p.width;
        r.height = p.height;
        r.sizeGiven = true;
    }
    r.presetName = shipped->name;
    Take(r, "preset", shipped->name);
}

// A flag's value ("seamless" alone is on); false for none of the words.
bool FlagValue(const std::string &v, bool &on) {
    static const char *const kOn[] = {"", "1", "on", "true", "yes"};
    static const char *const kOff[] = {"0", "off", "false", "no"};
    const auto is = [&v](const char *word) { return v == word; };
    if (std::any_of(std::begin(kOn), std::end(kOn), is))
        on = true;
    else if (std::any_of(std::begin(kOff), std::end(kOff), is))
        on = false;
    else
        return false;
    return true;
}

void ReadSize(Record &r, const std::string &value) {
    int32_t w = 0, h = 0;
    std::string message;
    const std::string fallback = "the size is left out";
    // Width and height reach the record only after both checks pass, so a refused size leaves an
    // earlier one, such as the preset's, in place.
    if (!q32preset::ParseSize(value, w, h, message))
        return Refuse(r, "size", "size: " + message, fallback);
    if (TooLarge(w, h))
        return Refuse(r, "size", "size: " + TooLargeText(w, h), fallback);
    r.width = w;
    r.height = h;
    r.sizeGiven = true;
    Take(r, "size", SizeText(w, h));
}

void ReadKeys(Record &r, const std::string &name, const std::string &value) {
    q32preset::Preset &p = r.preset;
    std::vector<ColorEntry> keys;
    std::string message;
    // Stays 0 when the keys are given directly, so storing it below also clears a palette number
    // that came from the preset.
    int32_t n = 0;
    const bool palette = name == "palette";
    const bool ok = palette ? q32preset::ParsePalette(value, false, name, n, message) &&
                                  q32preset::PaletteKeys(n, keys)
                            : q32preset::ParseKeys(value, false, name, keys, message);
    if (!ok)
        return Refuse(r, name, message, "the record's own keys are used");
    p.keys = keys;
    p.palette = n;
    (palette ? r.paletteGiven : r.keysGiven) = true;
    // The parsed value is written back rather than the input, so different spellings of the same
    // keys give the same pair.
    Take(r, name, palette ? std::to_string(n) : KeysText(keys));
}

void ReadSeamless(Record &r, const std::string &value) {
    if (!FlagValue(value, r.seamless))
        return Refuse(r, "seamless",
                      "seamless: '" + q32preset::Echo(value) + "' is neither on nor off",
                      "off is used");
    // Off adds no pair, since leaving the option out means the same.
    if (r.seamless)
        Take(r, "seamless", "");
}

void ReadField(Record &r, const q32::ParamInfo &param, const std::string &value, bool &hueGiven) {
    TextureData &f = r.preset.fields;
    // Read before SetParam so that a refusal can name the value that stays in use.
    const int32_t before = f.*(param.field);
    std::string message;
    if (!q32preset::SetParam(f, param, value, false, param.option, message))
        return Refuse(r, param.option, message,
                      "the default, " + FieldText(param, before) + ", is used");
    // Set only once a hue has been accepted; a refused one counts as not given when CheckRecord
    // looks at the palette.
    hueGiven |= param.field == &TextureData::hue;
    Take(r, param.option, FieldText(param, f.*(param.field)));
}

// One option of the fragment (a name of OptionOrder), after the preset.
void ReadOption(Record &r, const std::string &name, const std::string &value, bool &hueGiven) {
    std::string message;
    if (name == "palette" || name == "keys") {
        ReadKeys(r, name, value);
    } else if (name == "seed") {
        uint32_t seed = 0;
        if (!q32preset::ParseSeed(value, name, seed, message))
            return Refuse(r, name, message, "seed " + std::to_string(r.preset.seed) + " is used");
        r.preset.seed = seed;
        Take(r, name, std::to_string(seed));
    } else if (name == "size") {
        ReadSize(r, value);
    } else if (name == "seamless") {
        ReadSeamless(r, value);
    } else if (const q32::ParamInfo *param = q32preset::FindParam(name)) {
        ReadField(r, *param, value, hueGiven);
    }
}

// q32tex's checks of the whole record: the hue of a palette, a seed that
// changes nothing.
void CheckRecord(Record &r, bool hueGiven) {
    q32preset::Preset &p = r.preset;
    const TextureData &f = p.fields;
    // A palette given without a hue is used at hue 0, even if the preset set another. This comes
    // before the flatness test, which reads the same fields through f.
    if (r.paletteGiven && !hueGiven)
        p.fields.hue = 0;
    const q32preset::Flatness flat = q32preset::FlatnessOf(f);
    // Without noise, or with a single colour, the seed has no effect. It is reset and its pair
    // dropped, so the fragment does not carry a number that does nothing.
    if (p.seed != 0 &&
        (flat.kind == q32preset::Flat::kNoNoise || flat.kind == q32preset::Flat::kOneColour)) {
        r.messages["seed"] = "seed: " + flat.reason + ", so a seed would change nothing (" +
                             flat.option + " changes that); seed 0 is used";
        p.seed = 0;
        Drop(r, "seed");
    }
    r.tiling = q32preset::TilingOf(p.fields);
}

void CheckSeamless(Record &r) {
    if (!r.seamless)
        return;
    // Turns the option off with a message and removes its pair. It runs before the size and fields
    // are replaced at the end, so the record's maxRandom stays as it was.
    auto off = [&r](const std::string &message) {
        r.messages["seamless"] = message;
        r.seamless = false;
        Drop(r, "seamless");
    };
    // As q32tex render --seamless: a size given makes a record without a
    // pattern one tile; a size that does not fit gives way to the seamless
    // size of the record's tile.
    const q32preset::SeamlessMode unique = q32preset::SeamlessMode::kUnique;
    // Zeros stand for no size given and leave the choice of size to ChooseSeamless.
    q32preset::Seamless s = q32preset::ChooseSeamless(r.preset.fields, r.sizeGiven ? r.width : 0,
                                                      r.sizeGiven ? r.height : 0, unique);
    if (!s.ok && r.sizeGiven) {
        const q32preset::Seamless own = q32preset::ChooseSeamless(r.preset.fields, 0, 0, unique);
        // If even the record's own tile gives no seamless size, the first result is kept, and its
        // message is the one reported below.
        if (own.ok) {
            r.messages["size"] = "size: " + s.message + "; the seamless size " +
                                 SizeText(own.width, own.height) + " is used";
            Drop(r, "size");
            r.sizeGiven = false;
            s = own;
        }
    }
    if (!s.ok)
        return off("seamless: " + s.message + "; it renders as it is");
    if (TooLarge(s.width, s.height))
        return off("seamless: the seamless size " + TooLargeText(s.width, s.height) +
                   "; it renders as it is");
    r.width = s.width;
    r.height = s.height;
    r.preset.fields.maxRandom = s.maxRandom;
    // maxRandom has just changed, so the tiling that CheckRecord worked out has to be computed
    // again.
    r.tiling = q32preset::TilingOf(r.preset.fields);
}

// The outcome of a record: what its render and its image depend on.
bool SameOutcome(const Record &a, const Record &b) {
    TextureData fa{}, fb{};
    // A record that cannot render equals nothing, not even itself, so EssentialPairs then removes
    // no pairs.
    if (!RenderFields(a, fa) || !RenderFields(b, fb))
        return false;
    // Compares the fields as they go to the renderer, not as given. The preset's name is not
    // compared, so a preset pair can go too when the rest gives the same image.
    for (const q32::ParamInfo &p : q32::kParams)
        if (fa.*(p.field) != fb.*(p.field))
            return false;
    return KeysText(a.preset.keys) == KeysText(b.preset.keys) && a.width == b.width &&
           a.height == b.height && a.seamless == b.seamless && a.preset.seed == b.preset.seed;
}

} // namespace

// The order in which ReadRecord applies options and also its list of known names. The list is
// built once, on the first call. A new option needs an entry here and a branch in ReadOption, or
// it is reported as unknown or silently ignored.
const std::vector<std::string> &OptionOrder() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> o = {"preset"};
        const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
        for (size_t i = 0; i < q32::kParamCount; ++i)
            o.push_back(params[i]->option);
        for (const char *n : {"palette", "keys", "seed", "size", "seamless"})
            o.push_back(n);
        return o;
    }();
    return order;
}

Record ReadRecord(const std::vector<Pair> &pairs) {
    Record r;
    r.preset = q32preset::DefaultPreset();
    std::map<std::string, std::string> given;
    std::vector<std::string> unknown; // the first few, echoed
    std::set<std::string> seen;
    const std::vector<std::string> &order = OptionOrder();
    for (const Pair &p : pairs) {
        if (std::find(order.begin(), order.end(), p.name) != order.end()) {
            // The last of several pairs with the same name wins: "seed=1&seed=2" reads as seed 2.
            given[p.name] = p.value;
            continue;
        }
        const std::string name = "'" + q32preset::Echo(p.name) + "'";
        // The insert comes first in the condition so that names beyond the listed five are still
        // counted. Seven different unknown names give five in the list and " and 2 more".
        if (seen.insert(name).second && unknown.size() < kListedUnknown)
            unknown.push_back(name);
    }
    if (!unknown.empty()) {
        std::string list;
        for (const std::string &name : unknown)
            list += (list.empty() ? "" : ", ") + name;
        if (seen.size() > unknown.size())
            list += " and " + std::to_string(seen.size() - unknown.size()) + " more";
        r.messages[""] = "not an option of q32tex render, left out: " + list;
    }
    // An empty preset counts as none given, so it brings no message about an unknown name.
    if (given.count("preset") && given["preset"].empty())
        given.erase("preset");
    // Settled before anything is read, so the keys are dropped even if the palette's value is
    // refused later.
    if (given.count("palette") && given.count("keys")) {
        r.messages["keys"] = "the palette and the keys both give the colour keys; the keys are "
                             "left out";
        given.erase("keys");
    }
    if (given.count("preset"))
        ReadPreset(r, given["preset"]);
    bool hueGiven = false;
    // Goes by the fixed order, not the fragment's, so the order of the pairs in the fragment does
    // not affect the result.
    for (const std::string &name : order)
        if (name != "preset" && given.count(name))
            ReadOption(r, name, given[name], hueGiven);
    // The whole-record checks wait until every option is in. CheckSeamless comes last because it
    // may replace the size and the tiling.
    CheckRecord(r, hueGiven);
    CheckSeamless(r);
    return r;
}

// Tries each pair once, from the front, and drops it if the record read without it has the same
// outcome. Every trial is a full ReadRecord, so the cost grows with the square of the number of
// pairs at worst.
std::vector<Pair> EssentialPairs(const Record &r) {
    std::vector<Pair> kept = r.pairs;
    for (size_t i = 0; i < kept.size();) {
        std::vector<Pair> without = kept;
        without.erase(without.begin() + ptrdiff_t(i));
        // After a removal the next pair moves into position i, so the index advances only when a
        // pair is kept.
        if (SameOutcome(ReadRecord(without), r))
            kept = without;
        else
            ++i;
    }
    return kept;
}

bool RenderFields(const Record &r, TextureData &fields) {
    std::string message;
    return q32preset::RenderFields(r.preset, fields, message);
}

// Lists what a preset file changes from the default preset, as pairs for ReadRecord. On false the
// caller's pairs are untouched and message comes from the parser.
bool PresetPairs(const std::string &text, std::vector<Pair> &pairs, std::string &message) {
    const q32preset::Preset base = q32preset::DefaultPreset();
    q32preset::Preset p = base;
    if (q32preset::ParsePreset(text, "preset", false, p, message) != q32preset::Status::Ok)
        return false;
    pairs.clear();
    const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
    for (size_t i = 0; i < q32::kParamCount; ++i) {
        const q32::ParamInfo &param = *params[i];
        // The hue goes in even when it equals the default, because CheckRecord sets it to 0 for a
        // palette that comes without one.
        if (p.fields.*(param.field) != base.fields.*(param.field) ||
            param.field == &TextureData::hue)
            pairs.push_back({param.option, FieldText(param, p.fields.*(param.field))});
    }
    // Exactly one of palette and keys is written, since ReadRecord would drop the keys if both
    // were there.
    if (p.palette > 0)
        pairs.push_back({"palette", std::to_string(p.palette)});
    else
        pairs.push_back({"keys", KeysText(p.keys)});
    // A seed of 0 or a missing size is left out.
    if (p.seed != 0)
        pairs.push_back({"seed", std::to_string(p.seed)});
    if (p.width > 0)
        pairs.push_back({"size", SizeText(p.width, p.height)});
    return true;
}

} // namespace q32web
