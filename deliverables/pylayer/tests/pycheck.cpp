// Test extension for vesta/py.hpp. It is imported as a member of a package
// beside its sibling module "sibling" (see test_pylayer.py) and exposes the
// layer's pieces so that Python tests can check them.
#include <vesta/py.hpp>

#include <stdexcept>
#include <vector>

namespace py = vesta::py;
using namespace vesta::py::literals;

namespace
{

// Methods shared by the old-style and the new-style test screen.
void add_screen_methods(const py::obj &cls, const char *base_name)
{
    std::string base = base_name;
    py::def_method(cls, "__init__", [base](const py::obj &self, const py::args &a) {
        auto [session, extra] = a.bind("__init__", {"session", "extra"}, 1);
        py::module_global(base.c_str()).call("__init__", self, session);
        self.set_attr("extra", py::or_default(extra, 0));
        self.set_item("title", py::str("made in C++"));
    });
    // def describe(self): only self.
    py::def_method(cls, "describe", [](const py::obj &self) {
        return py::add(py::str("screen of "), self.attr("session").str());
    });
    // def backupDone(self, retval=None): identity with True.
    py::def_method(cls, "backupDone", [](const py::obj &self, const py::args &a) {
        auto [retval] = a.bind("backupDone", {"retval"}, 0);
        self.set_attr("outcome",
                      py::is_true(py::or_default(retval, py::none)) ? "completed" : "failed");
    });
    // def startRestore(self, ret=False): equality with True.
    py::def_method(cls, "startRestore", [](const py::obj &self, const py::args &a) {
        auto [ret] = a.bind("startRestore", {"ret"}, 0);
        self.set_attr("restoring", py::eq(py::or_default(ret, false), true));
    });
    // def menuClosed(self, *res)
    py::def_method(cls, "menuClosed", [](const py::obj &self, const py::args &a) {
        self.set_attr("closed_with", a.positional());
    });
}

} // namespace

VESTA_PY_MODULE(pycheck)
{
    // Siblings of the package, the way Python 2 code inside it imports them.
    m.import_star("sibling");
    py::obj sib = m.import("sibling");
    m.set("sibling_module", sib);
    if (py::truth(sib.attr("FAIL_INIT")))
        py::raise(PyExc_ImportError, "sibling asked the init to fail");
    m.set("version", "1.0");

    m.def("echo", [](const py::args &a) {
        auto [text] = a.bind("echo", {"text"}, 1);
        return py::str(text.as_string() + "!");
    });
    // call_back(f, *args, **kwargs): calls f with the same arguments plus the
    // keyword origin="c++".
    m.def("call_back", [](const py::args &a) {
        py::obj f = a[0];
        py::obj rest = py::obj::steal(PyTuple_GetSlice(a.positional().get(), 1, a.size()));
        py::obj kws = a.keywords();
        kws.set_item("origin", "c++");
        return f.call_with(rest, kws);
    });
    m.def("call_two", [](const py::args &a) {
        return a[0](1, "two", py::kw("three", 3.0), py::kw("four", py::none));
    });
    m.def("cpp_throw", [](const py::args &) -> py::obj { throw std::runtime_error("boom"); });
    m.def("raise_value", [](const py::args &) { py::raise(PyExc_ValueError, "bad value"); });
    // guarded(f): runs f inside `except Exception as e` and returns "caught: e".
    m.def("guarded", [](const py::args &a) {
        py::obj result = py::str("ran");
        py::try_except([&] { a[0](); },
                       [&](const py::obj &e) { result = py::str("caught: " + e.str()); });
        return result;
    });
    m.def("say", [](const py::args &a) { py::print("tuneDeck Error: ", a[0], 42); });
    m.def("relation", [](const py::args &a) {
        py::obj x = a[0], y = a[1];
        return py::tuple(py::eq(x, y), py::is(x, y), py::truth(x), py::is_true(x), py::is_false(x));
    });
    // operators(x, y): (x + y, x == y, x != y, x < y, y in x) through the
    // C++ operators.
    m.def("operators", [](const py::args &a) {
        py::obj x = a[0], y = a[1];
        return py::tuple(x + y, x == y, x != y, x < y, py::contains(x, y));
    });
    // keywords(f): f(1, two=2, three="3") with the literal form.
    m.def("keywords", [](const py::args &a) { return a[0](1, "two"_a = 2, "three"_a = "3"); });
    // places(o, d): d["k"] = 1; d["n"] = d["k"] + 1; o.seen = d["n"].
    m.def("places", [](const py::args &a) {
        py::obj o = a[0], d = a[1];
        d["k"] = 1;
        d["n"] = d["k"].get() + 1;
        o.dot("seen") = d["n"];
        return o.dot("seen").get();
    });
    // text(x): the UTF-8 bytes of x; utf8(x): x as a str when it is text.
    m.def("text", [](const py::args &a) { return py::str(a[0].text()); });
    m.def("utf8", [](const py::args &a) { return py::utf8(a[0]); });
    // reraise(f): runs f; what it raises is restored after a cleanup call.
    m.def("reraise", [](const py::args &a) {
        py::try_except([&] { a[0](); },
                       [&](py::exception_info &e) {
                           py::import("sys").call("exc_clear");
                           e.restore();
                       });
    });
    // null_use(x=None): uses a parameter that may not have been passed.
    m.def("null_use", [](const py::args &a) {
        auto [x] = a.bind("null_use", {"x"}, 0);
        return py::tuple(py::eq(x, 1), x);
    });
    m.def("has", [](const py::args &a) { return py::contains(a[0], a[1]); });
    m.def("as_string", [](const py::args &a) { return py::str(a[0].as_string()); });
    m.def("lines", [](const py::args &a) {
        py::obj out = py::list();
        for (py::obj line : py::iterate(a[0]))
            out.append(py::str("<" + line.str() + ">"));
        return out;
    });
    // reshape(seq): (tuple of its items, list of them, is_tuple(seq), and a
    // copy of the list after del [1], insert "x" at 0, del [2:]).
    m.def("reshape", [](const py::args &a) {
        std::vector<py::obj> items;
        for (py::obj item : py::iterate(a[0]))
            items.push_back(item);
        py::obj edited = py::list_of(a[0]);
        edited.del_item(1);
        edited.insert(0, "x");
        edited.del_slice(2, edited.len());
        return py::tuple(py::tuple_of(items), py::list_of(a[0]), py::is_tuple(a[0]), edited);
    });
    // forget(container, key): del container[key].
    m.def("forget", [](const py::args &a) { a[0].del_item(a[1]); });
    m.def("entry", [](const py::args &a) {
        return py::tuple(py::str("a"), py::str("b"), a[0], py::list(1, 2));
    });
    // A sibling is looked up again at call time (relative to the package).
    m.def("import_late", [](const py::args &a) {
        return py::this_module().import_from(a[0].as_string().c_str(), a[1].as_string().c_str());
    });
    m.def("module_name", [](const py::args &) { return py::this_module().name(); });

    py::obj old_cls = m.def_class("OldScreen", m.get("OldBase"), {{"skin", py::str("<old/>")}});
    add_screen_methods(old_cls, "OldBase");
    py::obj new_cls = m.def_class("NewScreen", m.get("NewBase"), {{"skin", py::str("<new/>")}});
    add_screen_methods(new_cls, "NewBase");
}
