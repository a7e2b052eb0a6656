"""What a whole-program case needs of CTest, declared beside the case.

tests/e2e/list-cases asks unittest's own loader for the cases of
tests/e2e/test_*.py, and CTest runs each as one test with what needs() here
declares for it: on the test method, on its class (for every case of the
class and of its subclasses), or for the whole module as its NEEDS. The
nearer declaration wins, from module to class (base first) to method;
labels add up along the way instead.
"""

import sys

# What a case gets that nothing declares otherwise.
DEFAULTS = {"prefix": None, "timeout": 300, "lock": "xdisplay", "sanitizers": True,
            "fixtures": (), "labels": (), "platforms": ("linux",)}

ATTRIBUTE = "ctest_needs"


class needs:
    """What the CTest test of a case needs:

        prefix      the test is named <prefix>.<method> (without one,
                    e2e.<module without its test_>.<method>)
        timeout     seconds CTest gives it (300)
        lock        the CTest resource lock it holds while it runs:
                    "xdisplay" for a case that starts display servers, so
                    that two never start at once on a busy machine (the
                    default), or None
        sanitizers  False leaves it out of the sanitizer build, for a case
                    that does not depend on how the program is compiled
        fixtures    the CTest fixtures it requires ("debian_package")
        labels      CTest labels, by kind ("e2e", "wayland"); every case
                    needs at least one
        platforms   the builds it is a test of, by the platform they are
                    for: ("linux",), or ("windows",) for a case of the
                    Windows build under Wine

    Used as a decorator of a test method or class, or as a module's NEEDS.
    """

    def __init__(self, **declared):
        unknown = set(declared) - set(DEFAULTS)
        if unknown:
            raise TypeError("needs() knows no %s" % ", ".join(sorted(unknown)))
        for key in ("fixtures", "labels", "platforms"):
            if isinstance(declared.get(key), str):
                raise TypeError("needs(%s=...) takes a tuple of names" % key)
        self.declared = declared

    def __call__(self, target):
        setattr(target, ATTRIBUTE, self)
        return target


def of_case(case):
    """What a loaded case (a unittest.TestCase) needs: the defaults, then
    its module's NEEDS, its classes' from the most basic one, its method's."""
    cls = type(case)
    layers = [getattr(sys.modules[cls.__module__], "NEEDS", None)]
    # A class's own declaration only: a subclass inherits it through the
    # walk, not twice through the attribute.
    layers += [base.__dict__.get(ATTRIBUTE) for base in reversed(cls.__mro__)]
    layers.append(getattr(getattr(cls, case._testMethodName), ATTRIBUTE, None))
    result = dict(DEFAULTS)
    labels = []
    for layer in layers:
        if layer is None:
            continue
        result.update(layer.declared)
        labels += [label for label in layer.declared.get("labels", ()) if label not in labels]
    result["labels"] = tuple(labels)
    return result
