#include "tools/tarnmake/ManifestJson.h"

namespace tarnmake {

namespace {

using Json = nlohmann::json;

// Builds the manifest's values as the parser reads them, knowing where it is, so that an error
// names its field; it stops at a depth no manifest needs and at a memory budget.
class ManifestReader : public nlohmann::json_sax<Json> {
  public:
    static constexpr size_t kMaxDepth = 64;
    // What the values may cost: a few times the text, whatever its shape.
    static constexpr uint64_t kBytesPerByte = 4;
    static constexpr uint64_t kBaseBudget = uint64_t{64} << 20;

    ManifestReader(Json* root, size_t textSize)
        : mRoot(root), mBudget(kBaseBudget + kBytesPerByte * textSize) {}

    bool null() override { return Add(Json(nullptr), 0); }
    bool boolean(bool value) override { return Add(Json(value), 0); }
    bool number_integer(number_integer_t value) override { return Add(Json(value), 0); }
    bool number_unsigned(number_unsigned_t value) override { return Add(Json(value), 0); }
    bool number_float(number_float_t value, const string_t&) override {
        return Add(Json(value), 0);
    }
    bool string(string_t& value) override {
        const size_t cost = sizeof(string_t) + value.size();
        return Add(Json(std::move(value)), cost);
    }
    bool binary(binary_t& value) override {
        const size_t cost = value.size();
        return Add(Json(std::move(value)), cost);
    }
    bool start_object(size_t) override { return Open(Json::object()); }
    bool key(string_t& name) override {
        mStack.back().key = name;
        return Charge(kMemberCost + name.size());
    }
    bool end_object() override { return Close(); }
    bool start_array(size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }
    bool parse_error(size_t, const std::string& token,
                     const nlohmann::detail::exception& error) override {
        if (error.id == 406) {  // out_of_range: a number no double holds
            mError = Path() + ": the number " + token + " is too large to read";
        } else if (mError.empty()) {
            mError = "not valid JSON: " + JsonProblem(error);
        }
        return false;
    }

    const std::string& Error() const { return mError; }

  private:
    static constexpr size_t kValueCost = sizeof(Json);
    static constexpr size_t kContainerCost = 48;  // the vector or map a container allocates
    static constexpr size_t kMemberCost = 64;     // a map node beside its key

    struct Frame {
        Json* value;
        size_t count = 0;  // values so far (in an array, the next one's index)
        std::string key;   // in an object, the key of the next value
    };

    // "manifest.tracks[1].language": where the next value goes. An open container is the
    // last value its parent counted.
    std::string Path() const {
        std::string path = "manifest";
        for (size_t i = 0; i < mStack.size(); ++i) {
            const Frame& frame = mStack[i];
            const size_t index = i + 1 < mStack.size() ? frame.count - 1 : frame.count;
            path += frame.value->is_array() ? "[" + std::to_string(index) + "]" : "." + frame.key;
        }
        return path;
    }

    bool Charge(uint64_t cost) {
        mSpent += cost;
        if (mSpent <= mBudget) return true;
        mError = Path() + ": the manifest holds more values than its size calls for (over " +
                 std::to_string(kBytesPerByte) + " bytes of memory a byte of JSON)";
        return false;
    }

    // Places a value where the parser is; the new place of a container.
    Json* Place(Json&& value) {
        if (mStack.empty()) {
            *mRoot = std::move(value);
            return mRoot;
        }
        Frame& parent = mStack.back();
        ++parent.count;
        if (parent.value->is_array()) {
            parent.value->push_back(std::move(value));
            return &parent.value->back();
        }
        Json& slot = (*parent.value)[parent.key];
        slot = std::move(value);
        return &slot;
    }

    bool Add(Json&& value, size_t cost) {
        if (!Charge(kValueCost + cost)) return false;
        Place(std::move(value));
        return true;
    }

    bool Open(Json&& container) {
        if (mStack.size() >= kMaxDepth) {
            mError = Path() + ": is nested deeper than " + std::to_string(kMaxDepth) +
                     " levels; no manifest field is";
            return false;
        }
        if (!Charge(kValueCost + kContainerCost)) return false;
        mStack.push_back(Frame{Place(std::move(container)), 0, {}});
        return true;
    }

    bool Close() {
        mStack.pop_back();
        return true;
    }

    Json* mRoot;
    std::vector<Frame> mStack;
    uint64_t mBudget;
    uint64_t mSpent = 0;
    std::string mError;
};

}  // namespace

std::string JsonProblem(const nlohmann::json::exception& error) {
    const std::string text = error.what();
    const size_t at = text.find(" at ");
    return at == std::string::npos ? text : text.substr(at + 1);
}

bool LoadManifestJson(const std::vector<uint8_t>& bytes, Json* manifest, std::string* error) {
    ManifestReader reader(manifest, bytes.size());
    if (Json::sax_parse(bytes.begin(), bytes.end(), &reader)) return true;
    *error = reader.Error().empty() ? "not valid JSON" : reader.Error();
    *manifest = Json();
    return false;
}

}  // namespace tarnmake
