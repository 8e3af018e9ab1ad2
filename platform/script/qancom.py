"""Automation objects of the suite, from Python.

Creates objects by ProgID, as a script's CreateObject does, and calls their
methods and properties by name, in this process:

    import qancom
    api = qancom.create("ZEVoziziAPI.ZEVoziziAPI")
    lib = api.GetLibrary("Default", "", "", "Default")

Texts, numbers, Booleans, dates (as floats of the automation date), arrays
(as lists) and objects are converted both ways. A call that fails raises
ComError with its HRESULT, the product's message text and the source that
reported it. Only the standard library is needed (ctypes); the module looks
for libQanScript.so beside itself, or in QAN_MODULE_DIR.
"""

import ctypes
import os

__all__ = ["ComError", "Missing", "create", "active_object"]

_METHOD = 1
_GET = 2
_PUT = 4
_PUTREF = 8
_TEXT = 4096

_DISP_E_MEMBERNOTFOUND = 0x80020003
_DISP_E_PARAMNOTFOUND = 0x80020004
_DISP_E_BADPARAMCOUNT = 0x8002000E

_VT_EMPTY, _VT_NULL, _VT_I2, _VT_I4, _VT_R4, _VT_R8 = 0, 1, 2, 3, 4, 5
_VT_DATE, _VT_BSTR, _VT_DISPATCH, _VT_ERROR, _VT_BOOL = 7, 8, 9, 10, 11
_VT_UNKNOWN, _VT_ARRAY = 13, 0x2000
_INTEGERS = {2, 3, 16, 17, 18, 19, 20, 21, 22, 23}
_FLOATS = {4, 5, 6}


class ComError(Exception):
    """A failed call: hresult (unsigned), message (the product's text) and source."""

    def __init__(self, hresult, message="", source=""):
        self.hresult = hresult & 0xFFFFFFFF
        self.message = message
        self.source = source
        text = "0x%08X" % self.hresult
        if message:
            text += ": " + message
        super().__init__(text)


class _MissingType:
    def __repr__(self):
        return "Missing"


# An optional argument left out in the middle of a call.
Missing = _MissingType()


def _load():
    here = os.path.dirname(os.path.abspath(__file__))
    folders = [os.environ.get("QAN_MODULE_DIR", ""), here]
    for folder in folders:
        path = os.path.join(folder, "libQanScript.so") if folder else ""
        if path and os.path.exists(path):
            return ctypes.CDLL(path)
    return ctypes.CDLL("libQanScript.so")


_lib = _load()
_HR = ctypes.c_int32
_lib.qancom_variantSize.restype = ctypes.c_size_t
_lib.qancom_initialize.restype = _HR
_lib.qancom_createObject.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
_lib.qancom_createObject.restype = _HR
_lib.qancom_getActiveObject.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
_lib.qancom_getActiveObject.restype = _HR
_lib.qancom_addRef.argtypes = [ctypes.c_void_p]
_lib.qancom_release.argtypes = [ctypes.c_void_p]
_lib.qancom_invoke.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_ushort, ctypes.c_void_p, ctypes.c_uint,
                               ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
_lib.qancom_invoke.restype = _HR
for _name in ("qancom_variantInit", "qancom_setMissing"):
    getattr(_lib, _name).argtypes = [ctypes.c_void_p]
_lib.qancom_variantClear.argtypes = [ctypes.c_void_p]
_lib.qancom_variantType.argtypes = [ctypes.c_void_p]
_lib.qancom_variantType.restype = ctypes.c_ushort
_lib.qancom_setInt.argtypes = [ctypes.c_void_p, ctypes.c_int64]
_lib.qancom_setDouble.argtypes = [ctypes.c_void_p, ctypes.c_double]
_lib.qancom_setBool.argtypes = [ctypes.c_void_p, ctypes.c_int]
_lib.qancom_setString.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_lib.qancom_setString.restype = _HR
_lib.qancom_setObject.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_lib.qancom_getInt.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int64)]
_lib.qancom_getInt.restype = _HR
_lib.qancom_getDouble.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
_lib.qancom_getDouble.restype = _HR
_lib.qancom_getString.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
_lib.qancom_getString.restype = ctypes.c_size_t
_lib.qancom_getObject.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
_lib.qancom_getObject.restype = _HR
_lib.qancom_arrayLength.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_long)]
_lib.qancom_arrayLength.restype = _HR
_lib.qancom_arrayElement.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_void_p]
_lib.qancom_arrayElement.restype = _HR

_SIZE = _lib.qancom_variantSize()
_lib.qancom_initialize()


def _variants(count):
    block = (ctypes.c_ubyte * (_SIZE * max(count, 1)))()
    for i in range(count):
        _lib.qancom_variantInit(ctypes.byref(block, i * _SIZE))
    return block


def _at(block, i):
    return ctypes.c_void_p(ctypes.addressof(block) + i * _SIZE)


def _put(slot, value):
    if value is Missing:
        _lib.qancom_setMissing(slot)
    elif isinstance(value, bool):
        _lib.qancom_setBool(slot, 1 if value else 0)
    elif isinstance(value, int):
        _lib.qancom_setInt(slot, value)
    elif isinstance(value, float):
        _lib.qancom_setDouble(slot, value)
    elif isinstance(value, str):
        _lib.qancom_setString(slot, value.encode("utf-8"))
    elif isinstance(value, Dispatch):
        _lib.qancom_setObject(slot, value._pointer)
    elif value is None:
        pass
    else:
        raise TypeError("cannot pass %r to an automation object" % (value,))


def _get(slot):
    vt = _lib.qancom_variantType(slot)
    if vt in (_VT_EMPTY, _VT_NULL):
        return None
    if vt & _VT_ARRAY:
        count = ctypes.c_long()
        _check(_lib.qancom_arrayLength(slot, ctypes.byref(count)))
        values = []
        element = _variants(1)
        for i in range(count.value):
            _check(_lib.qancom_arrayElement(slot, i, _at(element, 0)))
            values.append(_get(_at(element, 0)))
            _lib.qancom_variantClear(_at(element, 0))
        return values
    if vt == _VT_BOOL:
        number = ctypes.c_int64()
        _check(_lib.qancom_getInt(slot, ctypes.byref(number)))
        return number.value != 0
    if vt in _INTEGERS or vt == _VT_ERROR:
        number = ctypes.c_int64()
        _check(_lib.qancom_getInt(slot, ctypes.byref(number)))
        return number.value
    if vt in _FLOATS or vt == _VT_DATE:
        number = ctypes.c_double()
        _check(_lib.qancom_getDouble(slot, ctypes.byref(number)))
        return number.value
    if vt in (_VT_DISPATCH, _VT_UNKNOWN):
        pointer = ctypes.c_void_p()
        _check(_lib.qancom_getObject(slot, ctypes.byref(pointer)))
        return Dispatch(pointer.value) if pointer.value else None
    size = _lib.qancom_getString(slot, None, 0)
    text = ctypes.create_string_buffer(size)
    _lib.qancom_getString(slot, text, size)
    return text.value.decode("utf-8", "replace")


def _check(hr, message="", source=""):
    if hr < 0:
        raise ComError(hr, message, source)
    return hr


def _invoke(pointer, name, flags, arguments):
    block = _variants(len(arguments))
    result = _variants(1)
    description = ctypes.create_string_buffer(_TEXT)
    source = ctypes.create_string_buffer(_TEXT)
    try:
        for i, value in enumerate(arguments):
            _put(_at(block, i), value)
        hr = _lib.qancom_invoke(pointer, name.encode("utf-8"), flags, _at(block, 0) if arguments else None,
                                len(arguments), _at(result, 0), description, _TEXT, source, _TEXT)
        _check(hr, description.value.decode("utf-8", "replace"), source.value.decode("utf-8", "replace"))
        return _get(_at(result, 0))
    finally:
        for i in range(len(arguments)):
            _lib.qancom_variantClear(_at(block, i))
        _lib.qancom_variantClear(_at(result, 0))


class _Member:
    """A method (or a property with arguments) of an object, ready to be called."""

    def __init__(self, owner, name):
        self._owner = owner
        self._name = name

    def __call__(self, *arguments):
        return _invoke(self._owner._pointer, self._name, _METHOD | _GET, list(arguments))

    def __repr__(self):
        return "<member %s>" % self._name


class Dispatch:
    """An automation object: members by name, properties as attributes."""

    def __init__(self, pointer):
        object.__setattr__(self, "_pointer", pointer)

    def __del__(self):
        pointer = self.__dict__.get("_pointer")
        if pointer:
            _lib.qancom_release(pointer)
            object.__setattr__(self, "_pointer", None)

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        try:
            return _invoke(self._pointer, name, _GET, [])
        except ComError as e:
            if e.hresult in (_DISP_E_MEMBERNOTFOUND, _DISP_E_PARAMNOTFOUND, _DISP_E_BADPARAMCOUNT):
                return _Member(self, name)
            raise

    def __setattr__(self, name, value):
        try:
            _invoke(self._pointer, name, _PUT, [value])
        except ComError as e:
            if e.hresult != _DISP_E_MEMBERNOTFOUND or not isinstance(value, Dispatch):
                raise
            _invoke(self._pointer, name, _PUTREF, [value])

    def __iter__(self):
        count = _invoke(self._pointer, "Count", _GET, [])
        for i in range(1, count + 1):
            yield _invoke(self._pointer, "Item", _GET, [i])

    def __len__(self):
        return _invoke(self._pointer, "Count", _GET, [])

    def __getitem__(self, index):
        return _invoke(self._pointer, "Item", _GET, [index])


def create(prog_id):
    """A new object of the class named by its ProgID (or "{clsid}")."""
    pointer = ctypes.c_void_p()
    _check(_lib.qancom_createObject(prog_id.encode("utf-8"), ctypes.byref(pointer)))
    return Dispatch(pointer.value)


def active_object(prog_id):
    """The running object of the class, from the running-object table."""
    pointer = ctypes.c_void_p()
    _check(_lib.qancom_getActiveObject(prog_id.encode("utf-8"), ctypes.byref(pointer)))
    return Dispatch(pointer.value)
