// A minimal Python 2.7 extension module: the template that the plugins
// follow. It returns byte strings only, so it never touches PyUnicode.
#include <Python.h>

namespace {

PyObject *probe_echo(PyObject *, PyObject *args)
{
	const char *text = nullptr;
	if (!PyArg_ParseTuple(args, "s", &text))
		return nullptr;
	return PyString_FromFormat("probe:%s", text);
}

PyMethodDef probe_methods[] = {
	{"echo", probe_echo, METH_VARARGS, "Return the text with a prefix."},
	{nullptr, nullptr, 0, nullptr},
};

} // namespace

PyMODINIT_FUNC __attribute__((visibility("default"))) initprobe(void)
{
	Py_InitModule("probe", probe_methods);
}
