# classes, instances, inheritance and method resolution
class Animal:
    kind = "animal"

    def __init__(self, name):
        self.name = name

    def speak(self):
        return self.name + " makes a sound"

    def describe(self):
        return "%s is a %s" % (self.name, self.kind)


class Dog(Animal):
    kind = "dog"

    def speak(self):
        return self.name + " barks"


class Puppy(Dog):
    def __init__(self, name, age):
        super().__init__(name)
        self.age = age

    def speak(self):
        return super().speak() + " softly"


for a in (Animal("generic"), Dog("rex"), Puppy("bit", 1)):
    print(a.speak(), "|", a.describe())

p = Puppy("bit", 1)
print(p.age, p.name, Puppy.kind, isinstance(p, Animal), isinstance(p, Dog), isinstance(3, Animal))
print(issubclass(Puppy, Animal), issubclass(Animal, Puppy), issubclass(Dog, (int, Animal)))
print(type(p) is Puppy, type(p).__name__, Puppy.__bases__ == (Dog,), Animal.__bases__ == (object,))

# attributes can be added and removed
p.color = "brown"
print(p.color)
del p.color
print(hasattr(p, "color"))
try:
    p.missing
except AttributeError:
    print("AttributeError")

# multiple inheritance: depth first, left to right
class A:
    def who(self):
        return "A"

class B:
    def who(self):
        return "B"

    def only_b(self):
        return "only B"

class C(A, B):
    pass

c = C()
print(c.who(), c.only_b())

# class and static methods
class Counter:
    instances = 0

    def __init__(self):
        Counter.instances += 1

    @classmethod
    def make(cls):
        return cls()

    @staticmethod
    def twice(x):
        return 2 * x

Counter()
Counter.make()
print(Counter.instances, Counter.twice(21), Counter().twice(1))

# __init__ must return None
class Bad:
    def __init__(self):
        return 5

try:
    Bad()
except TypeError as e:
    print("TypeError")

# type() with three arguments
X = type("X", (A,), {"val": 3})
print(X().who(), X.val, X.__name__)
