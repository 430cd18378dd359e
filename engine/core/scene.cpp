/*
 * Turns scene and template JSON into live objects and swaps the running scene for a new one. A
 * SceneBuilder spawns objects and attaches components in the one shared World, and resolves
 * references by id only once the whole tree exists. Problems are gathered in a LoadReport rather
 * than ending the build at the first, and objects are activated only after the build has
 * succeeded. SceneManager queues a request by name or index; the running scene is torn down after
 * its successor has built, so a refused scene leaves it in place. Instantiate sends templates
 * through the same builder.
 */
#include "engine/core/scene.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/store.h"
#include "engine/core/world.h"

namespace gh {

SceneManager& Scenes() {
    static SceneManager m;
    return m;
}

// Past kMaxListed a message is only counted, so a badly broken file cannot grow the report without
// bound. Text() turns the count into its closing line.
void LoadReport::Add(std::string message) {
    if (errors.size() < kMaxListed) errors.push_back(std::move(message));
    else ++notListed;
}

std::string LoadReport::Text() const {
    std::string s;
    for (auto& e : errors) s += e + "\n";
    if (notListed > 0) s += "... and " + std::to_string(notListed) + " more problem(s)\n";
    return s;
}

// ---------------------------------------------------------------------------------------------
// Templates as assets: "templates/door.json" holds {"root": node, "templates": {...}} or a node.

static std::shared_ptr<Template> LoadTemplateFile(std::string_view path, std::string& error) {
    auto text = ReadContentText(path, &error);
    if (!text) return nullptr;
    // The last two arguments turn parse exceptions off and allow comments in the file, so bad
    // syntax comes back as a discarded value and is tested for below.
    Json j = Json::parse(*text, nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) {
        error = std::string(path) + ": not a JSON template";
        return nullptr;
    }
    auto t = std::make_shared<Template>();
    // The source becomes the file name in error messages when this template is instantiated, so it
    // stays the content path as asked for.
    t->source = std::string(path);
    t->name = std::string(path);
    // A file without "root" is taken as the node itself, which is why a plain object tree also
    // works as a template file.
    t->tree = j.contains("root") ? j["root"] : j;
    if (!t->tree.is_object()) {
        error = std::string(path) + ": \"root\" must be an object";
        return nullptr;
    }
    return t;
}

// Has to run before LoadAsset<Template>, which finds its loader through this registration. The
// flag makes repeated calls cheap and registers the loader once.
static void EnsureTemplateLoader() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterAssetLoader<Template>([](std::string_view p, std::string& e) { return LoadTemplateFile(p, e); });
}

// ---------------------------------------------------------------------------------------------
// Building objects from scene nodes.

namespace {

// Builds one file's objects. The order of calls is NewScope, then Build for each top node, then
// Finish; after that the caller either takes Roots() or calls DestroyBuilt(). The report is held
// by reference and must outlive the builder.
class SceneBuilder {
public:
    SceneBuilder(std::string file, LoadReport& report) : file_(std::move(file)), report_(report) {}

    // A scope is one id namespace: the scene itself has one and each template instance gets its
    // own, so two doors built from one template can both hold an object with id 1. Must be called
    // before Build, which needs the context it returns.
    LoadContext& NewScope(const Json* templates) {
        scopes_.emplace_back();
        LoadContext& ctx = scopes_.back();
        ctx.file = file_;
        ctx.scope = int(scopes_.size() - 1);
        auto objects = std::make_shared<std::map<int64_t, Object*>>();
        auto components = std::make_shared<std::map<int64_t, Component*>>();
        objectMaps_.push_back(objects);
        componentMaps_.push_back(components);
        // The lambda shares ownership of the map and looks ids up when it is called, so ids added
        // after this point are found too. An unknown id gives nullptr.
        ctx.objectById = [objects](int64_t id) -> Object* {
            auto it = objects->find(id);
            return it == objects->end() ? nullptr : it->second;
        };
        ctx.componentById = [components](int64_t id) -> Component* {
            auto it = components->find(id);
            return it == components->end() ? nullptr : it->second;
        };
        // The table is borrowed, not copied: the Json it points to must stay alive for as long as
        // names are looked up through this context.
        const Json* table = templates;
        std::string file = file_;
        ctx.templateByName = [table, file](const std::string& name) -> TemplateRef {
            // A table entry that is not an object tree is no template (reported as missing).
            if (table && table->is_object() && table->contains(name) && (*table)[name].is_object()) {
                auto t = std::make_shared<Template>();
                t->tree = (*table)[name];
                t->source = file;
                t->name = name;
                t->tree["__templates"] = *table;  // nested instances see the same table
                return t;
            }
            return nullptr;
        };
        return ctx;
    }

    // Builds a node and everything below it. A bad field is reported and the rest is still built,
    // so one pass lists many problems; nullptr comes back only when no object could be made. The
    // context decides which scope the node's own ids and references belong to.
    Object* Build(const Json& node, Object* parent, LoadContext& ctx, const std::string& parentPath) {
        if (!node.is_object()) {
            Error(parentPath, "", "an object entry must be a JSON object");
            return nullptr;
        }
        std::string name = node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>() : "Object";
        if (node.contains("name") && !node["name"].is_string()) Error(parentPath, "", "\"name\" must be a string");
        std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        Object* o = nullptr;
        size_t scopeIndex = size_t(ctx.scope);
        // Counts all objects of this builder, including those inside template instances, so wide
        // nesting is stopped here even where the depth limit would let it pass.
        if (built_.size() >= kMaxSceneObjects) {
            // A template that holds itself a few times grows without end: stop at the budget.
            // Listed even past the cut: it is the reason for the rest.
            if (!overBudget_)
                report_.errors.push_back(file_ + ": " + path + ": more than " + std::to_string(kMaxSceneObjects) +
                                         " objects (a template that holds itself?); the scene is refused");
            overBudget_ = true;
            return nullptr;
        }

        // The template's tree is built first and the node's own keys are applied over the result.
        // The nested Build has already put the object in built_, so only a freshly spawned one is
        // pushed here; pushing both would list an instance twice.
        if (node.contains("template")) {
            o = BuildTemplateInstance(node, parent, ctx, path);
            if (!o) return nullptr;
        } else {
            o = World::Get().Spawn(name, parent);
            built_.push_back(o);
        }
        if (node.contains("name") && node["name"].is_string()) o->SetName(node["name"].get<std::string>());
        // The path is made again from the real name: an instance without a "name" keeps the one
        // its template gave it, while the path above had to assume "Object".
        path = parentPath.empty() ? o->Name() : parentPath + "/" + o->Name();

        if (node.contains("id")) {
            // The id goes into the scope of the node that was written, not the template's inner
            // scope. On a duplicate the first object keeps the id, since emplace does not replace.
            if (!node["id"].is_number_integer()) Error(path, "", "\"id\" must be a whole number");
            else if (!objectMaps_[scopeIndex]->emplace(node["id"].get<int64_t>(), o).second)
                Error(path, "", "id " + std::to_string(node["id"].get<int64_t>()) + " is used twice");
        }
        if (node.contains("tag")) {
            if (node["tag"].is_string()) o->SetTag(node["tag"].get<std::string>());
            else Error(path, "", "\"tag\" must be a string");
        }
        if (node.contains("layer")) {
            const Json& l = node["layer"];
            int layer = -1;
            // The range is checked as 64 bits before narrowing: 4294967296 cast straight to int
            // would usually become 0 and pass for a valid layer. Anything unusable leaves -1,
            // which is reported below.
            if (l.is_string()) layer = LayerFromName(l.get<std::string>());
            else if (l.is_number_integer() && l.get<int64_t>() >= 0 && l.get<int64_t>() <= 31) layer = int(l.get<int64_t>());
            if (layer < 0 || layer > 31) Error(path, "", "unknown layer " + l.dump());
            else o->SetLayer(layer);
        }
        if (node.contains("active")) {
            if (node["active"].is_boolean()) World::Get().SetActiveSelfQuiet(o, node["active"].get<bool>());
            else Error(path, "", "\"active\" must be true or false");
        }
        std::string err;
        Vec3 v;
        if (node.contains("position")) {
            if (LoadPose(node["position"], kMaxSceneCoordinate, v, err)) o->SetLocalPosition(v);
            else Error(path, "position", err);
        }
        if (node.contains("rotation")) {
            if (LoadPose(node["rotation"], kMaxSceneAngle, v, err)) o->SetLocalRotation(EulerDegrees(v));
            else Error(path, "rotation", err);
        }
        if (node.contains("scale")) {
            if (LoadPose(node["scale"], kMaxSceneScale, v, err)) o->SetLocalScale(v);
            else Error(path, "scale", err);
        }
        if (node.contains("components")) {
            const Json& comps = node["components"];
            if (!comps.is_array()) Error(path, "", "\"components\" must be a list");
            else
                for (auto& c : comps) BuildComponent(c, *o, ctx, scopeIndex, path);
        }
        if (node.contains("children")) {
            const Json& kids = node["children"];
            if (!kids.is_array()) Error(path, "", "\"children\" must be a list");
            else
                for (auto& k : kids) {
                    // "under": a child of an instance may hang below one of the template's own objects.
                    Object* parentOfChild = o;
                    if (k.is_object() && k.contains("under")) {
                        parentOfChild = k["under"].is_string() ? o->FindChild(k["under"].get<std::string>()) : nullptr;
                        if (!parentOfChild) {
                            Error(path, "under", "no child " + k["under"].dump() + " to put a child under");
                            continue;
                        }
                    }
                    // Only the part of the path below this object is appended. With this object at
                    // "Room/Door" (9 characters) and the parent at "Room/Door/Hinge/Knob",
                    // substr(10) gives "Hinge/Knob".
                    Build(k, parentOfChild, ctx, parentOfChild == o ? path : path + "/" + parentOfChild->Path().substr(o->Path().size() + 1));
                }
        }
        if (node.contains("add")) {
            // "add": {"Child/Path": [components]} gives a template's own objects more components.
            const Json& add = node["add"];
            if (!add.is_object()) Error(path, "add", "must be an object of \"Child/Path\": [components]");
            else
                for (auto it = add.begin(); it != add.end(); ++it) {
                    Object* target = it.key().empty() ? o : o->FindChild(it.key());
                    if (!target) Error(path, "add", "no child \"" + it.key() + "\"");
                    else if (!it.value().is_array()) Error(path, "add", "\"" + it.key() + "\" must list components");
                    else
                        for (auto& c : it.value()) BuildComponent(c, *target, ctx, scopeIndex, path + "/" + it.key());
                }
        }
        // Runs after components, children and "add", so that an override can name objects and
        // components which those keys have just created.
        if (node.contains("set")) ApplyOverrides(node["set"], *o, ctx, path);
        // Keys outside this list are reported, so a misspelt "postion" does not pass silently. A
        // key newly read in Build must be added here as well.
        static const char* known[] = {"id", "name", "tag", "layer", "active", "position", "rotation", "scale",
                                      "components", "children", "template", "set", "__templates", "comment", "under", "add"};
        for (auto it = node.begin(); it != node.end(); ++it) {
            bool ok = false;
            for (const char* k : known) ok = ok || it.key() == k;
            if (!ok) Error(path, "", "unknown key \"" + it.key() + "\"");
        }
        return o;
    }

    // Resolves the pending references once every object exists, so a field may refer to an object
    // that comes later in the file. All of them are tried even after a failure. On false the built
    // objects are still there, and the caller has to destroy them.
    bool Finish() {
        for (auto& ctx : scopes_)
            for (auto& fix : ctx.fixups) {
                std::string err;
                if (!fix(err)) report_.Add(file_ + ": " + err);
            }
        for (auto& ctx : scopes_) ctx.fixups.clear();
        return report_.ok();
    }

    void DestroyBuilt() {
        // Roots first: destroying a root frees its children, which are in built_ too.
        std::vector<Object*> roots = Roots();
        built_.clear();
        for (Object* o : roots) World::Get().DestroyNow(o);
    }

    std::vector<Object*> Roots() const {
        std::vector<Object*> r;
        for (Object* o : built_)
            if (!o->Parent()) r.push_back(o);
        return r;
    }

private:
    void Error(const std::string& path, const std::string& field, const std::string& message) {
        report_.Add(file_ + ": " + (path.empty() ? std::string("(top)") : path) + ": " +
                                 (field.empty() ? "" : field + ": ") + message);
    }

    // Looks the name up in the enclosing scope's table first and then as a content path, so a
    // table entry hides a file of the same name.
    Object* BuildTemplateInstance(const Json& node, Object* parent, LoadContext& outer, const std::string& path) {
        const Json& ref = node["template"];
        if (!ref.is_string()) {
            Error(path, "template", "must be a template name or a content path");
            return nullptr;
        }
        std::string name = ref.get<std::string>();
        TemplateRef t = outer.templateByName ? outer.templateByName(name) : nullptr;
        if (!t) {
            EnsureTemplateLoader();
            std::string err;
            t = LoadAsset<Template>(name, &err);
            if (!t) {
                Error(path, "template", "no template \"" + name + "\" (" + err + ")");
                return nullptr;
            }
        }
        // Sixteen levels may be open at once and the seventeenth is refused. Each way out lowers
        // the count again, so templates placed side by side do not add up.
        if (++depth_ > 16) {
            --depth_;
            Error(path, "template", "templates nest too deep (a template that includes itself?)");
            return nullptr;
        }
        const Json* table = t->tree.contains("__templates") ? &t->tree["__templates"] : nullptr;
        LoadContext& inner = NewScope(table);
        // Works on a copy, since a loaded template may be shared and table points into t->tree:
        // erasing the entry there would take the table away from the inner scope.
        Json tree = t->tree;
        tree.erase("__templates");
        // Build appends a name itself, so the last part of the path is cut off first: "Room/Door"
        // is passed on as "Room", and "Door" as the empty path.
        Object* o = Build(tree, parent, inner, path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/')));
        --depth_;
        return o;
    }

    // Creates the component by its type name, attaches it, then loads each remaining key as a
    // field. An unknown type is reported and leaves the object without that component.
    void BuildComponent(const Json& c, Object& o, LoadContext& ctx, size_t scopeIndex, const std::string& path) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            Error(path, "", "a component needs a \"type\" name");
            return;
        }
        std::string type = c["type"].get<std::string>();
        const TypeInfo* info = TypeRegistry::Get().Find(type);
        if (!info) {
            Error(path, type, "unknown component type");
            return;
        }
        auto comp = info->create();
        // Taken before the move below, after which comp no longer holds the component.
        Component* raw = comp.get();
        World::Get().Attach(o, std::move(comp), info);
        if (c.contains("id")) {
            if (!c["id"].is_number_integer()) Error(path, type, "\"id\" must be a whole number");
            else if (!componentMaps_[scopeIndex]->emplace(c["id"].get<int64_t>(), raw).second)
                Error(path, type, "id " + std::to_string(c["id"].get<int64_t>()) + " is used twice");
        }
        if (c.contains("enabled")) {
            if (c["enabled"].is_boolean()) World::Get().SetEnabledQuiet(raw, c["enabled"].get<bool>());
            else Error(path, type, "\"enabled\" must be true or false");
        }
        for (auto it = c.begin(); it != c.end(); ++it) {
            const std::string& key = it.key();
            // These keys belong to the builder and never reach the component, so a field with one
            // of these names cannot be set from a file.
            if (key == "type" || key == "id" || key == "enabled" || key == "comment") continue;
            SetField(*raw, key, it.value(), ctx, path, type);
        }
    }

    // Loads one value into a field, for a component's first load and for later overrides alike.
    // References the load leaves pending are wrapped so that they can be cancelled and so that
    // their errors name this field.
    void SetField(Component& c, const std::string& field, const Json& value, LoadContext& ctx, const std::string& path,
                  const std::string& type) {
        const FieldInfo* f = FindFieldOf(c, field);
        if (!f) {
            Error(path, type + "." + field, "no such field");
            return;
        }
        std::string err;
        // A field set again (an instance's "set" over its template's value) drops the references
        // still pending from the first load: they point into storage the new value replaced, and
        // resolved later they would overwrite the new references or write into freed memory.
        const auto key = std::make_pair(static_cast<const Component*>(&c), f);
        // The older references may sit in another scope's list, as a template's value is loaded in
        // the inner scope and the instance's "set" in the outer one. Clearing their shared flag
        // reaches them wherever they are. This has to happen before the new load registers its
        // own.
        if (auto it = pendingByField_.find(key); it != pendingByField_.end()) {
            *it->second = false;
            pendingByField_.erase(it);
        }
        // Entries from this index on were added by this load. If there are none, the field held no
        // references and nothing needs tracking.
        size_t before = ctx.fixups.size();
        if (!f->load(c, value, ctx, err)) Error(path, type + "." + field, err);
        if (ctx.fixups.size() == before) return;
        auto live = std::make_shared<bool>(true);
        pendingByField_.emplace(key, live);
        // Reference problems surface later; give them this field's place.
        std::string where = path + ": " + type + "." + field + ": ";
        // All references of one load share one flag: a list of three adds three entries, and
        // setting the field again turns all three off. A cancelled entry reports success, so it
        // adds no error.
        for (size_t i = before; i < ctx.fixups.size(); ++i)
            ctx.fixups[i] = [inner = std::move(ctx.fixups[i]), where, live](std::string& e) {
                if (!*live) return true;
                if (inner(e)) return true;
                e = where + e;
                return false;
            };
    }

    // "Child/Path:Type.field": value, or ":Type.field" for the object itself.
    void ApplyOverrides(const Json& set, Object& o, LoadContext& ctx, const std::string& path) {
        if (!set.is_object()) {
            Error(path, "set", "must be an object of \"Child/Path:Type.field\": value");
            return;
        }
        for (auto it = set.begin(); it != set.end(); ++it) {
            const std::string& key = it.key();
            size_t colon = key.find(':');
            // The dot is searched for only after the colon, so names in the path may contain dots.
            // In "Lamp.01/Bulb:Light.color" the colon is at 12 and the dot at 18, which gives
            // "Lamp.01/Bulb", "Light" (18 - 12 - 1 = 5 characters) and "color".
            size_t dot = key.find('.', colon == std::string::npos ? 0 : colon);
            if (colon == std::string::npos || dot == std::string::npos) {
                Error(path, "set", "\"" + key + "\" is not \"Child/Path:Type.field\"");
                continue;
            }
            std::string childPath = key.substr(0, colon);
            std::string type = key.substr(colon + 1, dot - colon - 1);
            std::string field = key.substr(dot + 1);
            Object* target = childPath.empty() ? &o : o.FindChild(childPath);
            if (!target) {
                Error(path, "set", "no child \"" + childPath + "\"");
                continue;
            }
            Component* c = FindComponentByTypeName(*target, type);
            if (!c) {
                Error(path + (childPath.empty() ? "" : "/" + childPath), "set", "no component " + type);
                continue;
            }
            // Uses the context of the node that holds the "set", so ids and template names in the
            // value are looked up in the instance's surroundings and not inside the template.
            SetField(*c, field, it.value(), ctx, path + (childPath.empty() ? "" : "/" + childPath), type);
        }
    }

    std::string file_;
    LoadReport& report_;
    // A deque, because Build holds references to contexts while nested instances add more; a
    // vector would move them when it grows.
    std::deque<LoadContext> scopes_;
    // Entry i here and in componentMaps_ belongs to scopes_[i]; LoadContext::scope carries that
    // index.
    std::vector<std::shared_ptr<std::map<int64_t, Object*>>> objectMaps_;
    std::vector<std::shared_ptr<std::map<int64_t, Component*>>> componentMaps_;
    // Every spawned object in the order it was made, parents before their children. The World owns
    // the objects; these are plain pointers, and they also serve as the count for the object
    // budget.
    std::vector<Object*> built_;
    // Per component field, whether the references of its latest load are still to be resolved.
    std::map<std::pair<const Component*, const FieldInfo*>, std::shared_ptr<bool>> pendingByField_;
    int depth_ = 0;
    bool overBudget_ = false;
};

}  // namespace

// Reads three numbers and checks each against the limit, which is itself allowed. On false, out
// may already have been overwritten, so callers use it only on true.
bool LoadPose(const Json& j, double limit, Vec3& out, std::string& err) {
    if (!LoadFloats(j, &out.x, 3, 3, err)) return false;
    // The test is written as a negated <= so that NaN, for which every comparison is false, is
    // refused along with values that are too large.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs((&out.x)[i]) <= limit)) {
            char text[96];
            std::snprintf(text, sizeof text, "value %d (%g) is out of range (at most %g either way)", i,
                          double((&out.x)[i]), limit);
            err = text;
            return false;
        }
    return true;
}

namespace {

// Parses and builds a scene file's objects, not yet active. Empty on error (report filled).
bool BuildScene(const std::string& text, const std::string& file, LoadReport& report, std::vector<Object*>& roots) {
    // The first parse throws nothing and allows comments; only a failed one pays for the second
    // parse below.
    Json doc = Json::parse(text, nullptr, false, true);
    if (doc.is_discarded()) {
        // Find the place for the message: parse again with exceptions for the byte offset.
        try {
            (void)Json::parse(text, nullptr, true, true);
        } catch (const Json::parse_error& e) {
            size_t line = 1, col = 1;
            // The error's byte position can lie one past the end of the text when the input stops
            // too early, hence the second bound. Columns count bytes, so a letter of several bytes
            // in UTF-8 counts more than once.
            for (size_t i = 0; i < e.byte && i < text.size(); ++i) {
                if (text[i] == '\n') ++line, col = 1;
                else ++col;
            }
            report.Add(file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": not valid JSON");
            return false;
        } catch (const Json::exception& e) {
            // Not a syntax error: a number out of range and the like.
            report.Add(file + ": not valid JSON (" + e.what() + ")");
            return false;
        }
        report.Add(file + ": not valid JSON");
        return false;
    }
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        report.Add(file + ": a scene needs an \"objects\" list");
        return false;
    }
    // A bad level is only reported here and the build goes on, so the same report also shows
    // problems in the objects. Finish() then judges the report as a whole.
    if (doc.contains("level") &&
        !(doc["level"].is_number_integer() && doc["level"].get<int64_t>() >= 1 && doc["level"].get<int64_t>() <= 9999))
        report.Add(file + ": \"level\" must be a whole number from 1 to 9999 (the level the scene plays as)");
    EnsureTemplateLoader();
    SceneBuilder b(file, report);
    const Json* templates = doc.contains("templates") ? &doc["templates"] : nullptr;
    if (templates && !templates->is_object()) {
        report.Add(file + ": \"templates\" must be an object of name: object");
        // Without the table, names fall through to content paths, and the build can go on to
        // collect further errors.
        templates = nullptr;
    }
    LoadContext& top = b.NewScope(templates);
    // The result is not needed: a node that could not be built has put its reason in the report.
    for (auto& node : doc["objects"]) b.Build(node, nullptr, top, "");
    if (!b.Finish()) {
        // The World already holds the half-built objects, so they must be removed here; the caller
        // gets no roots to do it with.
        b.DestroyBuilt();
        return false;
    }
    roots = b.Roots();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Instantiation at run time.

bool FieldCodec<TemplateRef>::Load(const Json& j, TemplateRef& v, LoadContext& ctx, std::string& err) {
    // An explicit null is a valid value and clears the reference; any other value that is not a
    // string is an error.
    if (j.is_null()) return v = nullptr, true;
    if (!j.is_string()) return err = std::string("expected a template name or path, found ") + JsonTypeName(j), false;
    std::string name = j.get<std::string>();
    // The scope's own table comes before content files, in the same order as for a node's
    // "template" key.
    if (ctx.templateByName)
        if (auto t = ctx.templateByName(name)) return v = t, true;
    EnsureTemplateLoader();
    v = LoadAsset<Template>(name, &err);
    return v != nullptr;
}

// Builds a template at run time and returns its root, or nullptr for a null template or a failed
// build, so callers must check. The pose passed in replaces the template's own position and
// rotation; its scale is kept.
Object* Instantiate(const TemplateRef& t, Vec3 position, Quat rotation, Object* parent) {
    if (!t) return nullptr;
    LoadReport report;
    SceneBuilder b(t->source, report);
    const Json* table = t->tree.contains("__templates") ? &t->tree["__templates"] : nullptr;
    LoadContext& ctx = b.NewScope(table);
    Json tree = t->tree;
    tree.erase("__templates");
    Object* o = b.Build(tree, parent, ctx, "");
    if (!b.Finish() || !o) {
        LogWarning("cannot instantiate template " + t->name + ":\n" + report.Text());
        b.DestroyBuilt();
        return nullptr;
    }
    // With a parent the pose is relative to that parent, without one it is in world space.
    if (parent) {
        o->SetLocalPosition(position);
        o->SetLocalRotation(rotation);
    } else {
        o->SetPosition(position);
        o->SetRotation(rotation);
    }
    // Comes last, so the object is already in its final place, with its references resolved, when
    // it becomes active.
    World::Get().Activate(o);
    return o;
}

// Takes the pose from the template, since the other overload would otherwise overwrite it. A
// missing key means the origin or no rotation. Errors are dropped here because Build reads the
// same keys again and reports them.
Object* Instantiate(const TemplateRef& t, Object* parent) {
    if (!t) return nullptr;
    Vec3 p{0};
    Quat q = QuatIdentity();
    std::string err;
    if (t->tree.contains("position")) LoadFloats(t->tree["position"], &p.x, 3, 3, err);
    if (t->tree.contains("rotation")) {
        Vec3 e{0};
        if (LoadFloats(t->tree["rotation"], &e.x, 3, 3, err)) q = EulerDegrees(e);
    }
    return Instantiate(t, p, q, parent);
}

// ---------------------------------------------------------------------------------------------
// Scene manager

void SceneManager::SetBuildList(std::vector<SceneEntry> scenes) { buildList_ = std::move(scenes); }

// If a name is listed twice the first entry wins; an unknown name gives -1.
int SceneManager::BuildIndexOf(std::string_view name) const {
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i].name == name) return int(i);
    return -1;
}

// Only records the request; ApplyPendingLoad carries it out. A second request before then replaces
// the first. The index -1 marks a request made by name.
void SceneManager::LoadScene(std::string_view name) {
    pending_ = true;
    pendingName_ = std::string(name);
    pendingIndex_ = -1;
}

void SceneManager::LoadScene(int buildIndex) {
    pending_ = true;
    // The name is emptied so that the warning in ApplyPendingLoad shows the index instead of an
    // older name.
    pendingName_.clear();
    pendingIndex_ = buildIndex;
}

// False means that a requested load failed. True also covers no request at all and one still held
// back by the gate, so it does not prove that a new scene is running.
bool SceneManager::ApplyPendingLoad() {
    if (!pending_) return true;
    // A name is looked up only now, so the build list that counts is the one in force when the
    // load is applied.
    int index = pendingIndex_ >= 0 ? pendingIndex_ : BuildIndexOf(pendingName_);
    if (gate_ && index >= 0 && index < int(buildList_.size()) && !gate_(buildList_[size_t(index)].name))
        return true;  // still arriving: asked again next frame
    // Cleared before the load starts: a failed scene is not tried again every frame, and a
    // LoadScene call made by code running during the load stays queued for the next time.
    pending_ = false;
    if (index < 0 || index >= int(buildList_.size())) {
        LogWarning("scene \"" + (pendingName_.empty() ? std::to_string(pendingIndex_) : pendingName_) +
                   "\" is not in the build list; staying in \"" + active_.name + "\"");
        return false;
    }
    LoadReport report;
    std::string err;
    auto full = ResolveContentPath(buildList_[size_t(index)].path, &err);
    if (!full) {
        LogWarning(err);
        return false;
    }
    if (!LoadSceneFile(*full, SceneInfo{buildList_[size_t(index)].name, index}, &report)) {
        LogWarning("scene \"" + buildList_[size_t(index)].name + "\" was refused:\n" + report.Text());
        return false;
    }
    return true;
}

// Loads at once without asking the gate, and drops any request that was still queued. The report
// may be null if the caller only needs the result.
bool SceneManager::LoadSceneNow(std::string_view name, LoadReport* report) {
    LoadScene(name);
    if (pendingIndex_ < 0 && BuildIndexOf(name) < 0) {
        pending_ = false;
        if (report) report->Add("scene \"" + std::string(name) + "\" is not in the build list");
        return false;
    }
    pending_ = false;
    int index = BuildIndexOf(name);
    std::string err;
    auto full = ResolveContentPath(buildList_[size_t(index)].path, &err);
    if (!full) {
        if (report) report->Add(err);
        return false;
    }
    return LoadSceneFile(*full, SceneInfo{std::string(name), index}, report);
}

// A dry run: the scene is really built in the current World and then destroyed without being
// activated. After a failure BuildScene has already cleaned up, so only the successful case has
// roots to destroy.
bool SceneManager::CheckSceneText(const std::string& text, const std::string& file, LoadReport& report) {
    std::vector<Object*> roots;
    if (!BuildScene(text, file, report, roots)) return false;
    for (Object* r : roots) World::Get().DestroyNow(r);
    return true;
}

bool SceneManager::LoadSceneFile(const std::string& path, SceneInfo info, LoadReport* report) {
    LoadReport local;
    LoadReport& rep = report ? *report : local;
    std::string err;
    auto text = ReadTextFile(path, &err);
    if (!text) {
        rep.Add(err);
        return false;
    }
    // Remember the running scene's roots; they go only once the new scene has built cleanly.
    std::vector<Object*> oldRoots;
    // Gathered before the build, because the new roots join the same World and could not be told
    // from the old ones afterwards. Kept objects are left out and so outlive the change of scene.
    for (auto& o : World::Get().Objects())
        if (!o->IsDestroyed() && !o->Parent() && !World::Get().IsKept(o.get())) oldRoots.push_back(o.get());
    std::vector<Object*> roots;
    if (!BuildScene(*text, path, rep, roots)) return false;

    Engine* engine = Engine::Current();
    // False on the very first load, when there is no earlier scene for the unload listeners to
    // hear about.
    bool hadScene = active_.buildIndex >= 0 || !active_.name.empty();
    SceneInfo old = active_;
    // The engine is told while the old objects still exist; the unload listeners below are called
    // only after those are destroyed and the store is flushed.
    if (engine) engine->NotifySceneUnloading();
    for (Object* r : oldRoots)
        if (!r->IsDestroyed()) World::Get().DestroyNow(r);
    Store().Flush();
    if (hadScene)
        for (auto& [id, l] : std::vector(unloadListeners_)) l(old);
    // Set before activation, so code that runs as the objects wake already sees the new scene as
    // the active one.
    active_ = info;
    for (Object* r : roots) World::Get().Activate(r);
    if (engine) engine->NotifySceneLoaded();
    for (auto& [id, l] : std::vector(loadListeners_)) l(active_);
    // Done last, when the old scene's objects are gone and the new ones hold their assets, so that
    // assets used by both scenes need not be loaded again.
    TrimAssetCache();
    return true;
}

// Returns the id to pass to RemoveUnloadListener. Both listener lists draw on one counter, so an
// unload listener and a load listener never share an id.
int SceneManager::AddUnloadListener(std::function<void(const SceneInfo&)> listener) {
    unloadListeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

// An id that is not in the list is ignored, so removing twice does no harm.
void SceneManager::RemoveUnloadListener(int id) {
    std::erase_if(unloadListeners_, [id](auto& p) { return p.first == id; });
}

int SceneManager::AddLoadListener(std::function<void(const SceneInfo&)> listener) {
    loadListeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

}  // namespace gh
