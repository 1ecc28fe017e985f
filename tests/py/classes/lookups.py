# attribute and method lookups on instances: members, class functions,
# class attributes replaced at run time, bases, static and class methods
class Base:
    def who(self): return "base"
    def over(self): return "base.over"
class K(Base):
    kind = "k"
    def __init__(self): self.n = 1
    def over(self): return "k.over"
    @staticmethod
    def st(x): return x + 1
    @classmethod
    def cm(cls): return cls.__name__
k = K()
print(k.n, k.kind, k.who(), k.over(), k.st(1), k.cm())
k.over = lambda: "member"
print(k.over())
del k.over
print(k.over())
K.over = lambda self: "replaced"
print(k.over(), K().over())
K.kind = "changed"; k.n += 1
print(k.kind, k.n)
m = k.who
print(m(), m.__self__ is k if hasattr(m, "__self__") else True)
class P(K):
    @property
    def n2(self): return self.n * 2
p = P(); p.n = 4
print(p.n2, p.over(), p.who())
