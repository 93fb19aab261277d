// vesta/py.hpp - a small header-only C++17 layer over the Python 2.7 C API.
//
// The plugins are Python 2 extension modules whose screens derive from the
// framework's Python class Screen. This header lets their C++ read like the
// screen logic it expresses:
//
//   #include <vesta/py.hpp>
//   namespace py = vesta::py;
//
//   VESTA_PY_MODULE(plugin)          // defines initplugin(); `m` is the module
//   {
//       m.import_star("imports");    // from imports import *  (implicit relative)
//       m.set("version", "1.0");
//       m.def("main", [](const py::args &a) {
//           a.bind<1>("main", {"session"}, 1)[0].call("open", py::module_global("tuneDeck"));
//       });
//       py::obj cls = m.def_class("tuneDeck", m.get("Screen"), {{"skinName", py::str("x")}});
//       py::def_method(cls, "__init__", [](const py::obj &self, const py::args &a) {
//           auto [session] = a.bind<1>("__init__", {"session"}, 1);
//           py::module_global("Screen").call("__init__", self, session);
//           self.set_item("title", py::module_global("Label")("tuneDeck 1.0"));
//       });
//   }
//
// Rules of the layer:
// - obj owns one reference (RAII). A C API failure throws py::error; the
//   Python exception stays pending. Every entry point made here (module init,
//   functions, methods) catches it and returns NULL to Python, so the error
//   reaches the caller as the original Python exception. Other C++
//   exceptions become RuntimeError (MemoryError for std::bad_alloc).
// - Strings are byte strings (str). Texts that may come as unicode are
//   read with text(), which encodes them to UTF-8 through the object's own
//   encode method: nothing here references a PyUnicode function, so one
//   binary loads in narrow and wide builds.
// - Comparisons and truth are Python's: eq() is ==, is() is identity,
//   truth() is bool(); is_true()/is_false() are identity with True/False.
// - All calls need the GIL; the framework holds it on the UI loop and in
//   threads started with Python's threading module.
// - During module init the module has no __file__ yet (Python sets it after
//   init returns); read it later, when a method runs.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesta::py
{

// Thrown when a Python exception is pending (PyErr_Occurred() is set).
class error : public std::exception
{
  public:
    const char *what() const noexcept override { return "Python exception pending"; }
};

// Python's `raise type(message)`: sets `type` with `message` as the pending
// Python error (replacing one that may be pending) and throws py::error.
[[noreturn]] inline void raise(PyObject *type, const std::string &message)
{
    PyErr_SetString(type, message.c_str());
    throw error();
}

// Throws if a Python error is pending (for API calls without a result).
inline void check_error()
{
    if (PyErr_Occurred())
        throw error();
}

class obj;
class place;
struct kwarg;
template <class T> obj to_obj(T &&value);

// An owning reference to a Python object, or null.
class obj
{
  public:
    obj() noexcept = default;
    obj(const obj &o) noexcept : p_(o.p_) { Py_XINCREF(p_); }
    obj(obj &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    obj &operator=(obj o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~obj() { Py_XDECREF(p_); }

    // Takes over a new reference; a null result of a C API call throws.
    static obj steal(PyObject *p)
    {
        if (!p)
            throw error();
        return obj(p);
    }
    // Takes over a new reference that may be null without an error.
    static obj steal_or_null(PyObject *p) noexcept { return obj(p); }
    // Adds a reference to a borrowed one; null throws.
    static obj borrow(PyObject *p)
    {
        if (!p)
            throw error();
        Py_INCREF(p);
        return obj(p);
    }

    PyObject *get() const noexcept { return p_; }
    PyObject *release() noexcept { return std::exchange(p_, nullptr); }
    bool is_null() const noexcept { return p_ == nullptr; }

    // getattr / setattr / hasattr / delattr.
    obj attr(const char *name) const { return steal(PyObject_GetAttrString(need(), name)); }
    bool has_attr(const char *name) const { return PyObject_HasAttrString(need(), name) == 1; }
    template <class T> void set_attr(const char *name, T &&value) const
    {
        obj v = to_obj(std::forward<T>(value));
        if (PyObject_SetAttrString(need(), name, v.get()) < 0)
            throw error();
    }
    void del_attr(const char *name) const
    {
        if (PyObject_DelAttrString(need(), name) < 0)
            throw error();
    }

    // self[key] and self[key] = value (any object as key, ints index
    // sequences with Python's negative-index rule).
    template <class K> obj item(K &&key) const
    {
        obj k = to_obj(std::forward<K>(key));
        return steal(PyObject_GetItem(need(), k.get()));
    }
    template <class K, class V> void set_item(K &&key, V &&value) const
    {
        obj k = to_obj(std::forward<K>(key));
        obj v = to_obj(std::forward<V>(value));
        if (PyObject_SetItem(need(), k.get(), v.get()) < 0)
            throw error();
    }
    // del self[key] and del self[low:high].
    template <class K> void del_item(K &&key) const
    {
        obj k = to_obj(std::forward<K>(key));
        if (PyObject_DelItem(need(), k.get()) < 0)
            throw error();
    }
    void del_slice(Py_ssize_t low, Py_ssize_t high) const
    {
        if (PySequence_DelSlice(need(), low, high) < 0)
            throw error();
    }
    // self.insert(index, value) of a list.
    template <class T> void insert(Py_ssize_t index, T &&value) const
    {
        obj v = to_obj(std::forward<T>(value));
        if (PyList_Check(need())) {
            if (PyList_Insert(p_, index, v.get()) < 0)
                throw error();
        } else {
            call("insert", index, v);
        }
    }

    // o[key] and o.name as places that read as their value and take an
    // assignment: o["title"] = label, o.dot("page") = 2.
    template <class K> place operator[](K &&key) const;
    place dot(const char *name) const;

    // Calls the object: positional arguments and py::kw("name", value).
    template <class... A> obj operator()(A &&...a) const;
    // Calls the method `name` with the same argument rules.
    template <class... A> obj call(const char *name, A &&...a) const
    {
        return attr(name)(std::forward<A>(a)...);
    }
    // Calls with a ready tuple and an optional dict (kwargs may be null).
    obj call_with(const obj &args, const obj &kwargs) const
    {
        if (args.is_null())
            raise(PyExc_SystemError, "call_with needs an argument tuple");
        return steal(PyObject_Call(need(), args.get(), kwargs.get()));
    }

    Py_ssize_t len() const
    {
        Py_ssize_t n = PyObject_Size(need());
        if (n < 0)
            throw error();
        return n;
    }
    // list.append for lists, the method `append` for anything else.
    template <class T> void append(T &&value) const
    {
        obj v = to_obj(std::forward<T>(value));
        if (PyList_Check(need())) {
            if (PyList_Append(p_, v.get()) < 0)
                throw error();
        } else {
            call("append", v);
        }
    }

    // str(o) as bytes.
    std::string str() const;
    // The text of o as UTF-8 bytes: a str as it is, a unicode object
    // encoded, anything else as str(o) (or unicode(o) encoded when str()
    // cannot render it, e.g. an exception with a non-ASCII message).
    std::string text() const;
    // repr(o) as bytes.
    std::string repr() const;
    // The bytes of a str object; TypeError for any other type.
    std::string as_string() const;
    // int(o) for int and long objects; TypeError for other types.
    long as_long() const;
    // The object's type.
    obj type() const { return borrow(reinterpret_cast<PyObject *>(Py_TYPE(need()))); }

  private:
    explicit obj(PyObject *p) noexcept : p_(p) {}
    PyObject *need() const
    {
        if (!p_)
            raise(PyExc_SystemError, "operation on a null Python reference");
        return p_;
    }
    PyObject *p_ = nullptr;
};

// An item or attribute of an object as a place (see obj::operator[] and
// obj::dot): converts to the current value; assignment stores.
class place
{
  public:
    place(obj owner, obj key, bool attribute)
        : owner_(std::move(owner)), key_(std::move(key)), attribute_(attribute)
    {
        if (owner_.is_null())
            raise(PyExc_SystemError, "operation on a null Python reference");
    }
    obj get() const
    {
        if (attribute_)
            return obj::steal(PyObject_GetAttr(owner_.get(), key_.get()));
        return owner_.item(key_);
    }
    operator obj() const { return get(); }
    template <class V> const place &operator=(V &&value) const
    {
        obj v = to_obj(std::forward<V>(value));
        int r = attribute_ ? PyObject_SetAttr(owner_.get(), key_.get(), v.get())
                           : PyObject_SetItem(owner_.get(), key_.get(), v.get());
        if (r < 0)
            throw error();
        return *this;
    }
    const place &operator=(const place &other) const { return *this = other.get(); }
    template <class K> place operator[](K &&key) const { return get()[std::forward<K>(key)]; }
    place dot(const char *name) const { return get().dot(name); }
    obj attr(const char *name) const { return get().attr(name); }
    template <class... A> obj call(const char *name, A &&...a) const
    {
        return get().call(name, std::forward<A>(a)...);
    }
    template <class... A> obj operator()(A &&...a) const { return get()(std::forward<A>(a)...); }
    std::string text() const { return get().text(); }

  private:
    obj owner_, key_;
    bool attribute_;
};

// A keyword argument for obj::operator() and obj::call, written
// py::kw("name", value) or, with `using namespace vesta::py::literals`,
// "name"_a = value.
struct kwarg {
    const char *name;
    obj value;
};
template <class T> kwarg kw(const char *name, T &&value)
{
    return kwarg{name, to_obj(std::forward<T>(value))};
}
struct arg_name {
    const char *name;
    template <class T> kwarg operator=(T &&value) const { return kw(name, std::forward<T>(value)); }
};
namespace literals
{
constexpr arg_name operator""_a(const char *name, size_t)
{
    return arg_name{name};
}
} // namespace literals

struct none_t {
};
inline constexpr none_t none{};

// --- conversions from C++ values ------------------------------------------

inline obj str(const char *s)
{
    return obj::steal(PyString_FromString(s));
}
inline obj str(const std::string &s)
{
    return obj::steal(PyString_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}
inline obj integer(long v)
{
    return obj::steal(PyInt_FromLong(v));
}
inline obj boolean(bool v)
{
    return obj::borrow(v ? Py_True : Py_False);
}
inline obj none_obj()
{
    return obj::borrow(Py_None);
}

namespace detail
{
template <class T> struct is_obj : std::is_same<std::decay_t<T>, obj> {
};
} // namespace detail

template <class T> obj to_obj(T &&value)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, obj>) {
        // A null reference (e.g. a parameter that was not passed) is not a
        // value; using it as one would crash inside the C API.
        if (value.is_null())
            raise(PyExc_SystemError, "null Python reference used as a value");
        return obj(std::forward<T>(value));
    } else if constexpr (std::is_same_v<D, place>) {
        return value.get();
    } else if constexpr (std::is_same_v<D, none_t> || std::is_same_v<D, std::nullptr_t>) {
        return none_obj();
    } else if constexpr (std::is_same_v<D, PyObject *>) {
        return obj::borrow(value);
    } else if constexpr (std::is_same_v<D, bool>) {
        return boolean(value);
    } else if constexpr (std::is_integral_v<D>) {
        if constexpr (std::is_signed_v<D>)
            return obj::steal(PyInt_FromSsize_t(static_cast<Py_ssize_t>(value)));
        else
            return obj::steal(PyInt_FromSize_t(static_cast<size_t>(value)));
    } else if constexpr (std::is_floating_point_v<D>) {
        return obj::steal(PyFloat_FromDouble(static_cast<double>(value)));
    } else if constexpr (std::is_same_v<D, std::string>) {
        return str(value);
    } else if constexpr (std::is_convertible_v<D, const char *>) {
        return str(static_cast<const char *>(value));
    } else {
        static_assert(detail::is_obj<T>::value, "no conversion of this type to a Python object");
    }
}

template <class K> place obj::operator[](K &&key) const
{
    return place(*this, to_obj(std::forward<K>(key)), false);
}
inline place obj::dot(const char *name) const
{
    return place(*this, ::vesta::py::str(name), true);
}

// --- containers -------------------------------------------------------------

template <class... A> obj tuple(A &&...a)
{
    obj t = obj::steal(PyTuple_New(sizeof...(A)));
    Py_ssize_t i = 0;
    ((PyTuple_SET_ITEM(t.get(), i++, to_obj(std::forward<A>(a)).release())), ...);
    return t;
}
template <class... A> obj list(A &&...a)
{
    obj l = obj::steal(PyList_New(0));
    (l.append(std::forward<A>(a)), ...);
    return l;
}
// tuple(items) and list(iterable): containers of a number of items known at
// run time.
inline obj tuple_of(const std::vector<obj> &items)
{
    obj t = obj::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
    Py_ssize_t i = 0;
    for (const obj &item : items)
        PyTuple_SET_ITEM(t.get(), i++, to_obj(item).release());
    return t;
}
inline obj list_of(const obj &iterable)
{
    return obj::steal(PySequence_List(iterable.get()));
}
inline obj dict()
{
    return obj::steal(PyDict_New());
}

// --- calls ------------------------------------------------------------------

namespace detail
{
template <class T> void add_arg(const obj &pos, obj &kws, T &&a)
{
    if constexpr (std::is_same_v<std::decay_t<T>, kwarg>) {
        if (kws.is_null())
            kws = dict();
        if (PyDict_SetItemString(kws.get(), a.name, a.value.get()) < 0)
            throw error();
    } else {
        pos.append(std::forward<T>(a));
    }
}
} // namespace detail

template <class... A> obj obj::operator()(A &&...a) const
{
    obj pos = obj::steal(PyList_New(0));
    obj kws;
    (detail::add_arg(pos, kws, std::forward<A>(a)), ...);
    obj args = obj::steal(PyList_AsTuple(pos.get()));
    return steal(PyObject_Call(need(), args.get(), kws.get()));
}

// --- strings and numbers ------------------------------------------------------

inline std::string obj::as_string() const
{
    if (!PyString_Check(need()))
        raise(PyExc_TypeError, std::string("expected str, got ") + Py_TYPE(p_)->tp_name);
    return std::string(PyString_AS_STRING(p_), static_cast<size_t>(PyString_GET_SIZE(p_)));
}
inline std::string obj::str() const
{
    return steal(PyObject_Str(need())).as_string();
}
namespace detail
{
inline bool is_unicode(PyObject *p)
{
    return PyType_HasFeature(Py_TYPE(p), Py_TPFLAGS_UNICODE_SUBCLASS);
}
} // namespace detail
inline std::string obj::text() const
{
    PyObject *p = need();
    if (PyString_Check(p))
        return std::string(PyString_AS_STRING(p), static_cast<size_t>(PyString_GET_SIZE(p)));
    if (detail::is_unicode(p))
        return steal(PyObject_CallMethod(p, const_cast<char *>("encode"), const_cast<char *>("s"),
                                         "utf-8"))
            .as_string();
    PyObject *s = PyObject_Str(p);
    if (s)
        return steal(s).as_string();
    if (!PyErr_ExceptionMatches(PyExc_UnicodeError))
        throw error();
    PyErr_Clear();
    obj builtins = steal(PyImport_ImportModule("__builtin__"));
    return builtins.attr("unicode")(*this).text();
}
inline std::string obj::repr() const
{
    return steal(PyObject_Repr(need())).as_string();
}
inline long obj::as_long() const
{
    if (!PyInt_Check(need()) && !PyLong_Check(p_))
        raise(PyExc_TypeError, std::string("expected an integer, got ") + Py_TYPE(p_)->tp_name);
    long v = PyInt_AsLong(p_);
    if (v == -1)
        check_error();
    return v;
}

inline bool is_string(const obj &o)
{
    return !o.is_null() && PyString_Check(o.get());
}
// A tuple (or an instance of a subclass of tuple).
inline bool is_tuple(const obj &o)
{
    return !o.is_null() && PyTuple_Check(o.get());
}
// A str or a unicode object.
inline bool is_text(const obj &o)
{
    return is_string(o) || (!o.is_null() && detail::is_unicode(o.get()));
}
// A text as a UTF-8 str (a str itself, a unicode object encoded); any other
// object as it is.
inline obj utf8(const obj &o)
{
    if (o.is_null() || !detail::is_unicode(o.get()))
        return o;
    return str(o.text());
}

// --- truth, identity and comparison ------------------------------------------

inline bool truth(const obj &o)
{
    int r = PyObject_IsTrue(o.get() ? o.get() : Py_None);
    if (r < 0)
        throw error();
    return r == 1;
}
inline bool is(const obj &a, const obj &b)
{
    return a.get() == b.get();
}
inline bool is_none(const obj &o)
{
    return o.get() == Py_None;
}
inline bool is_true(const obj &o)
{
    return o.get() == Py_True;
}
inline bool is_false(const obj &o)
{
    return o.get() == Py_False;
}

namespace detail
{
template <class A, class B> bool compare(A &&a, B &&b, int op)
{
    obj x = to_obj(std::forward<A>(a));
    obj y = to_obj(std::forward<B>(b));
    int r = PyObject_RichCompareBool(x.get(), y.get(), op);
    if (r < 0)
        throw error();
    return r == 1;
}
} // namespace detail
template <class A, class B> bool eq(A &&a, B &&b)
{
    return detail::compare(std::forward<A>(a), std::forward<B>(b), Py_EQ);
}
template <class A, class B> bool ne(A &&a, B &&b)
{
    return detail::compare(std::forward<A>(a), std::forward<B>(b), Py_NE);
}
template <class A, class B> bool lt(A &&a, B &&b)
{
    return detail::compare(std::forward<A>(a), std::forward<B>(b), Py_LT);
}
template <class A, class B> bool le(A &&a, B &&b)
{
    return detail::compare(std::forward<A>(a), std::forward<B>(b), Py_LE);
}
template <class A, class B> bool gt(A &&a, B &&b)
{
    return detail::compare(std::forward<A>(a), std::forward<B>(b), Py_GT);
}
template <class A, class B> bool ge(A &&a, B &&b)
{
    return detail::compare(std::forward<A>(a), std::forward<B>(b), Py_GE);
}
// `item in container`
template <class C, class I> bool contains(C &&container, I &&item)
{
    obj c = to_obj(std::forward<C>(container));
    obj i = to_obj(std::forward<I>(item));
    int r = PySequence_Contains(c.get(), i.get());
    if (r < 0)
        throw error();
    return r == 1;
}
// a + b in Python's terms (string concatenation, list concatenation, sums).
template <class A, class B> obj add(A &&a, B &&b)
{
    obj x = to_obj(std::forward<A>(a));
    obj y = to_obj(std::forward<B>(b));
    return obj::steal(PyNumber_Add(x.get(), y.get()));
}
// Python's operators with an object on the left: o + x, o == x, o != x,
// o < x (x any value to_obj takes), and x + o; `x in o` is
// py::contains(o, x).
template <class B> obj operator+(const obj &a, B &&b)
{
    return add(a, std::forward<B>(b));
}
template <class A, std::enable_if_t<!std::is_same_v<std::decay_t<A>, obj>, int> = 0>
obj operator+(A &&a, const obj &b)
{
    return add(std::forward<A>(a), b);
}
template <class B> bool operator==(const obj &a, B &&b)
{
    return eq(a, std::forward<B>(b));
}
template <class B> bool operator!=(const obj &a, B &&b)
{
    return ne(a, std::forward<B>(b));
}
template <class B> bool operator<(const obj &a, B &&b)
{
    return lt(a, std::forward<B>(b));
}

// isinstance(o, cls)
inline bool isinstance(const obj &o, const obj &cls)
{
    int r = PyObject_IsInstance(o.get(), cls.get());
    if (r < 0)
        throw error();
    return r == 1;
}

// --- iteration -----------------------------------------------------------------

// for (py::obj x : py::iterate(seq)) ...  (any Python iterable)
class iterate
{
  public:
    explicit iterate(const obj &iterable)
        : it_(obj::steal(PyObject_GetIter(to_obj(iterable).get())))
    {
    }
    class iterator
    {
      public:
        explicit iterator(const obj *it) : it_(it) { next(); }
        iterator() = default;
        const obj &operator*() const { return cur_; }
        iterator &operator++()
        {
            next();
            return *this;
        }
        bool operator!=(const iterator &o) const { return cur_.get() != o.cur_.get(); }

      private:
        void next()
        {
            cur_ = obj::steal_or_null(PyIter_Next(it_->get()));
            if (cur_.is_null())
                check_error();
        }
        const obj *it_ = nullptr;
        obj cur_;
    };
    iterator begin() const { return iterator(&it_); }
    iterator end() const { return iterator(); }

  private:
    obj it_;
};

// --- modules, imports, output ---------------------------------------------------

// import name (absolute); returns the leaf module of a dotted name.
inline obj import(const char *name)
{
    return obj::steal(PyImport_ImportModule(name));
}

// The pending exception, normalised, as (type, value, traceback); clears it.
// restore() makes it pending again, traceback and all, and throws.
struct exception_info {
    obj type, value, traceback;
    [[noreturn]] void restore()
    {
        PyErr_Restore(type.release(), value.release(), traceback.release());
        throw error();
    }
};
inline exception_info fetch_error()
{
    PyObject *t = nullptr, *v = nullptr, *tb = nullptr;
    PyErr_Fetch(&t, &v, &tb);
    PyErr_NormalizeException(&t, &v, &tb);
    exception_info e{obj::steal_or_null(t), obj::steal_or_null(v), obj::steal_or_null(tb)};
    if (e.value.is_null())
        e.value = none_obj();
    return e;
}
// True when the pending exception is an instance of `type` (e.g.
// PyExc_Exception for Python's `except Exception`).
inline bool error_matches(PyObject *type)
{
    return PyErr_ExceptionMatches(type) != 0;
}

// Python's `except Exception as e` around body: runs handler(e) with the
// exception value when body raises an ordinary exception; anything else
// (KeyboardInterrupt, SystemExit, C++ exceptions) passes through. A handler
// that takes exception_info & gets the whole state, to restore() it (a bare
// `raise`, keeping the traceback).
template <class Body, class Handler>
void try_except(Body &&body, Handler &&handler, PyObject *type = PyExc_Exception)
{
    try {
        body();
    } catch (const error &) {
        if (!PyErr_Occurred() || !error_matches(type))
            throw;
        exception_info e = fetch_error();
        if constexpr (std::is_invocable_v<Handler, exception_info &>)
            handler(e);
        else
            handler(e.value);
    }
}

// The print statement: str() of each value separated by blanks, then a line
// end, written to sys.stdout (so the framework's log capture sees it).
template <class... A> void print(A &&...a)
{
    PyObject *out = PySys_GetObject(const_cast<char *>("stdout"));
    if (!out)
        raise(PyExc_RuntimeError, "lost sys.stdout");
    obj keep = obj::borrow(out);
    std::string line;
    bool first = true;
    auto one = [&](obj v) {
        if (!first)
            line += ' ';
        first = false;
        line += v.text();
    };
    (one(to_obj(std::forward<A>(a))), ...);
    line += '\n';
    keep.call("write", str(line));
}

// Releases the GIL for a blocking C++ section that touches no Python object
// (the picture codecs of standins/imaging use it).
class allow_threads
{
  public:
    allow_threads() : state_(PyEval_SaveThread()) {}
    ~allow_threads() { PyEval_RestoreThread(state_); }
    allow_threads(const allow_threads &) = delete;
    allow_threads &operator=(const allow_threads &) = delete;

  private:
    PyThreadState *state_;
};

// --- arguments of functions and methods -----------------------------------------

// The arguments of a call (without self for methods).
class args
{
  public:
    args(PyObject *tuple, PyObject *kwargs, Py_ssize_t offset)
        : tuple_(tuple), kwargs_(kwargs), offset_(offset)
    {
    }
    Py_ssize_t size() const { return PyTuple_GET_SIZE(tuple_) - offset_; }
    obj operator[](Py_ssize_t i) const
    {
        if (i < 0 || i >= size())
            raise(PyExc_IndexError, "argument index out of range");
        return obj::borrow(PyTuple_GET_ITEM(tuple_, i + offset_));
    }
    // The positional arguments as a tuple (Python's *args).
    obj positional() const
    {
        return obj::steal(PyTuple_GetSlice(tuple_, offset_, PyTuple_GET_SIZE(tuple_)));
    }
    // The keyword arguments as a dict (Python's **kwargs; a new empty dict
    // when there are none).
    obj keywords() const { return kwargs_ ? obj::borrow(kwargs_) : dict(); }
    bool has_keywords() const { return kwargs_ && PyDict_Size(kwargs_) > 0; }

    // Binds the call to the parameter list `names` as Python does for
    // def f(n0, n1=..., ...): the first `required` are mandatory, the rest
    // are null when not passed. Too many arguments, an unknown keyword, a
    // parameter given twice or a missing one raise TypeError.
    template <size_t N>
    std::array<obj, N> bind(const char *fname, const char *const (&names)[N], size_t required) const
    {
        std::array<obj, N> out;
        size_t n = static_cast<size_t>(size());
        if (n > N)
            raise(PyExc_TypeError, std::string(fname) + "() takes at most " + std::to_string(N) +
                                       " arguments (" + std::to_string(n) + " given)");
        for (size_t i = 0; i < n; ++i)
            out[i] = (*this)[static_cast<Py_ssize_t>(i)];
        if (kwargs_) {
            PyObject *key, *value;
            Py_ssize_t pos = 0;
            while (PyDict_Next(kwargs_, &pos, &key, &value)) {
                size_t i = 0;
                while (i < N &&
                       !(PyString_Check(key) && std::string(PyString_AS_STRING(key)) == names[i]))
                    ++i;
                if (i == N)
                    raise(PyExc_TypeError, std::string(fname) +
                                               "() got an unexpected keyword argument " +
                                               obj::borrow(key).repr());
                if (!out[i].is_null())
                    raise(PyExc_TypeError, std::string(fname) +
                                               "() got multiple values for keyword argument '" +
                                               names[i] + "'");
                out[i] = obj::borrow(value);
            }
        }
        for (size_t i = 0; i < required; ++i)
            if (out[i].is_null())
                raise(PyExc_TypeError,
                      std::string(fname) + "() missing argument '" + names[i] + "'");
        return out;
    }
    // Raises TypeError unless the call passed nothing.
    void none(const char *fname) const
    {
        if (size() > 0 || has_keywords())
            raise(PyExc_TypeError, std::string(fname) + "() takes no arguments");
    }

  private:
    PyObject *tuple_;
    PyObject *kwargs_;
    Py_ssize_t offset_;
};

// `o` or, when o is null (a parameter not passed), `fallback`.
template <class T> obj or_default(const obj &o, T &&fallback)
{
    return o.is_null() ? to_obj(std::forward<T>(fallback)) : o;
}

using function = std::function<obj(const args &)>;
using method = std::function<obj(const obj &self, const args &)>;

// Runs body as a Python entry point: the result (a new reference; None for
// a null obj) or NULL with the Python error set.
template <class Body> PyObject *entry(Body &&body) noexcept
{
    try {
        obj r = body();
        if (r.is_null())
            return none_obj().release();
        return r.release();
    } catch (const error &) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_SystemError, "error signalled without a Python exception");
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
    }
    return nullptr;
}

namespace detail
{

// The record behind one function made here; lives as long as the process.
struct callable_record {
    std::string name;
    std::string doc;
    PyMethodDef def;
    function fn;
    method meth;
};

// Never destroyed: a daemon thread may still call a method while the
// process exits.
template <class T> union immortal {
    immortal() : value() {}
    ~immortal() {}
    T value;
};

inline std::deque<callable_record> &records()
{
    static immortal<std::deque<callable_record>> r;
    return r.value;
}

inline PyObject *trampoline(PyObject *capsule, PyObject *a, PyObject *kw)
{
    return entry([&]() -> obj {
        auto *rec = static_cast<callable_record *>(PyCapsule_GetPointer(capsule, "vesta.py"));
        if (!rec)
            throw error();
        if (rec->meth) {
            if (PyTuple_GET_SIZE(a) < 1)
                raise(PyExc_TypeError, rec->name + "() needs its instance as first argument");
            obj self = obj::borrow(PyTuple_GET_ITEM(a, 0));
            return rec->meth(self, args(a, kw, 1));
        }
        return rec->fn(args(a, kw, 0));
    });
}

inline obj make_cfunction(callable_record &rec, const obj &module)
{
    rec.def.ml_name = rec.name.c_str();
    rec.def.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&trampoline));
    rec.def.ml_flags = METH_VARARGS | METH_KEYWORDS;
    rec.def.ml_doc = rec.doc.empty() ? nullptr : rec.doc.c_str();
    obj cap = obj::steal(PyCapsule_New(&rec, "vesta.py", nullptr));
    return obj::steal(PyCFunction_NewEx(&rec.def, cap.get(), module.get()));
}

template <class F> function adapt_function(F &&f)
{
    using A = const args &;
    if constexpr (std::is_invocable_v<F, A>) {
        if constexpr (std::is_void_v<std::invoke_result_t<F, A>>)
            return [f = std::forward<F>(f)](A a) -> obj {
                f(a);
                return obj();
            };
        else
            return [f = std::forward<F>(f)](A a) -> obj { return to_obj(f(a)); };
    } else {
        static_assert(std::is_invocable_v<F, A>, "function must take (const py::args &)");
    }
}

template <class F> method adapt_method(const char *name, F &&f)
{
    using S = const obj &;
    using A = const args &;
    std::string fname = name;
    if constexpr (std::is_invocable_v<F, S, A>) {
        if constexpr (std::is_void_v<std::invoke_result_t<F, S, A>>)
            return [f = std::forward<F>(f)](S s, A a) -> obj {
                f(s, a);
                return obj();
            };
        else
            return [f = std::forward<F>(f)](S s, A a) -> obj { return to_obj(f(s, a)); };
    } else if constexpr (std::is_invocable_v<F, S>) {
        // def name(self): extra arguments are a TypeError, as in Python.
        if constexpr (std::is_void_v<std::invoke_result_t<F, S>>)
            return [f = std::forward<F>(f), fname](S s, A a) -> obj {
                a.none(fname.c_str());
                f(s);
                return obj();
            };
        else
            return [f = std::forward<F>(f), fname](S s, A a) -> obj {
                a.none(fname.c_str());
                return to_obj(f(s));
            };
    } else {
        static_assert(std::is_invocable_v<F, S>,
                      "method must take (const py::obj &self[, const py::args &])");
    }
}

// One per plugin: every plugin is built with hidden visibility
// (vesta_py2_extension), so this inline function and its static stay inside
// the plugin's own shared object. With default visibility the dynamic
// linker could bind two plugins loaded into one process to one copy, and
// each would see the other's module.
inline PyObject *&current_module()
{
    static PyObject *m = nullptr;
    return m;
}

} // namespace detail

// Makes a Python function (a builtin) named `name` that runs f.
template <class F>
obj make_function(const char *name, F &&f, const obj &module = obj(), const char *doc = nullptr)
{
    auto &rec = detail::records().emplace_back();
    rec.name = name;
    rec.doc = doc ? doc : "";
    rec.fn = detail::adapt_function(std::forward<F>(f));
    obj modname = module.is_null() ? obj() : module.attr("__name__");
    return detail::make_cfunction(rec, modname);
}

// Adds the method `name` to the class `cls` (old-style or new-style). f is
// called with the instance and the remaining arguments; an f that takes only
// the instance rejects further arguments. Works as a bound method on
// instances and through the class (Base.method(self, ...)).
template <class F>
void def_method(const obj &cls, const char *name, F &&f, const char *doc = nullptr)
{
    auto &rec = detail::records().emplace_back();
    rec.name = name;
    rec.doc = doc ? doc : "";
    rec.meth = detail::adapt_method(name, std::forward<F>(f));
    obj modname = cls.has_attr("__module__") ? cls.attr("__module__") : obj();
    obj fn = detail::make_cfunction(rec, modname);
    obj unbound = obj::steal(PyMethod_New(fn.get(), nullptr, cls.get()));
    cls.set_attr(name, unbound);
}

// The extension module being defined or run. Module objects live as long as
// the process, so this holds a borrowed pointer.
class module
{
  public:
    explicit module(PyObject *m) : m_(m) {}

    obj object() const { return obj::borrow(m_); }
    // The module's globals (its __dict__).
    obj globals() const { return obj::borrow(PyModule_GetDict(m_)); }
    // True when the module has the global `name`.
    bool has(const char *name) const
    {
        return PyDict_GetItemString(PyModule_GetDict(m_), name) != nullptr;
    }
    // The full dotted name (Plugins.Extensions.x.plugin when imported as a
    // package member).
    std::string name() const { return object().attr("__name__").as_string(); }

    // Module global: get raises NameError for a missing name.
    obj get(const char *name) const
    {
        PyObject *v = PyDict_GetItemString(PyModule_GetDict(m_), name);
        if (!v)
            raise(PyExc_NameError, std::string("global name '") + name + "' is not defined");
        return obj::borrow(v);
    }
    template <class T> void set(const char *name, T &&value) const
    {
        obj v = to_obj(std::forward<T>(value));
        if (PyDict_SetItemString(PyModule_GetDict(m_), name, v.get()) < 0)
            throw error();
    }

    // `import name` as written inside this module: Python 2's implicit
    // relative import first looks for a sibling in the module's package,
    // then for an absolute module. Returns the leaf module of a dotted name.
    obj import(const char *name) const
    {
        // A fromlist makes the call return the leaf module; "__name__" is in
        // every module, so it imports nothing more.
        obj from = tuple("__name__");
        obj g = globals();
        return obj::steal(
            PyImport_ImportModuleLevel(const_cast<char *>(name), g.get(), nullptr, from.get(), -1));
    }
    // `from name import attr` as written inside this module.
    obj import_from(const char *name, const char *attr) const
    {
        obj from = tuple(attr);
        obj g = globals();
        obj m = obj::steal(
            PyImport_ImportModuleLevel(const_cast<char *>(name), g.get(), nullptr, from.get(), -1));
        if (!m.has_attr(attr))
            raise(PyExc_ImportError, std::string("cannot import name ") + attr);
        return m.attr(attr);
    }
    // `from name import *`: the names of __all__, or every public name.
    void import_star(const char *name) const
    {
        obj m = import(name);
        obj names;
        if (m.has_attr("__all__")) {
            names = m.attr("__all__");
        } else {
            names = list();
            for (obj k : iterate(m.attr("__dict__")))
                if (is_string(k) && k.as_string().compare(0, 1, "_") != 0)
                    names.append(k);
        }
        for (obj k : iterate(names))
            set(k.as_string().c_str(), m.attr(k.as_string().c_str()));
    }

    // Defines the module function `name`.
    template <class F> obj def(const char *name, F &&f, const char *doc = nullptr) const
    {
        obj fn = make_function(name, std::forward<F>(f), object(), doc);
        set(name, fn);
        return fn;
    }

    // Defines the class `name` derived from `base` (through base's own
    // metaclass, so an old-style base gives an old-style class), with the
    // given class attributes, as a module global. Add methods with
    // def_method afterwards.
    obj def_class(const char *name, const obj &base,
                  std::initializer_list<std::pair<const char *, obj>> attrs = {}) const
    {
        obj d = ::vesta::py::dict();
        if (PyDict_SetItemString(d.get(), "__module__", str(this->name()).get()) < 0)
            throw error();
        for (const auto &a : attrs)
            if (PyDict_SetItemString(d.get(), a.first, to_obj(a.second).get()) < 0)
                throw error();
        obj cls = base.type()(name, tuple(base), d);
        set(name, cls);
        return cls;
    }

  private:
    PyObject *m_;
};

// The module whose init is running or last ran (the plugin module itself).
inline module this_module()
{
    if (!detail::current_module())
        raise(PyExc_SystemError, "no extension module initialised");
    return module(detail::current_module());
}
// A global of that module, as Python code of the module would see it.
inline obj module_global(const char *name)
{
    return this_module().get(name);
}

namespace detail
{
// Runs a module body for initNAME(). On failure the half-made module is
// taken out of sys.modules, so that a later import tries again instead of
// finding a module without its names, and the error goes to the importer.
inline void init_module(const char *short_name, void (*body)(module &))
{
    static PyMethodDef no_methods[] = {{nullptr, nullptr, 0, nullptr}};
    PyObject *m = Py_InitModule(short_name, no_methods);
    if (!m)
        return;
    current_module() = m;
    module mod(m);
    PyObject *ok = entry([&]() -> obj {
        body(mod);
        return obj();
    });
    if (ok) {
        Py_DECREF(ok);
        return;
    }
    PyObject *t, *v, *tb;
    PyErr_Fetch(&t, &v, &tb);
    PyObject *name = PyObject_GetAttrString(m, "__name__");
    PyObject *modules = PyImport_GetModuleDict();
    if (name && PyDict_GetItem(modules, name))
        PyDict_DelItem(modules, name);
    Py_XDECREF(name);
    PyErr_Clear();
    current_module() = nullptr;
    PyErr_Restore(t, v, tb);
}
} // namespace detail

} // namespace vesta::py

// Defines the module init function initNAME for the extension module NAME;
// the braces that follow are the module body, with `m` the module.
#define VESTA_PY_MODULE(NAME)                                                                      \
    static void vesta_py_body_##NAME(::vesta::py::module &m);                                      \
    PyMODINIT_FUNC __attribute__((visibility("default"))) init##NAME(void)                         \
    {                                                                                              \
        ::vesta::py::detail::init_module(#NAME, &vesta_py_body_##NAME);                            \
    }                                                                                              \
    static void vesta_py_body_##NAME(::vesta::py::module &m)
